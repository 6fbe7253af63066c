// InboxViewModelExportTest.cpp - export contents and names, the save flow, copying, revealing, containment.
#include "ActionsFixture.hpp"

#include "inbox/MessageOperations.hpp"
#include "store/EmailStorage.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace postlark::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so CRLF line ends reach the comparison unchanged.
std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// `put` stores into "inbox" with a fixed date. `withRecord` returns an altered copy of a record
// and leaves the store as it was; it is used to craft records that point elsewhere.
class InboxViewModelExportTest : public ActionsFixture {
protected:
    MessagePtr put(const std::string& extraHeaders, const std::string& body,
                   const std::string& subject = "Hi") {
        return storeMessage("inbox", subject, "Mon, 1 Jan 2024 10:00:00 +0000", extraHeaders, body);
    }
    MessagePtr withRecord(const MessagePtr& message, const std::function<void(EmailMessage&)>& change) {
        auto copy = std::make_shared<EmailMessage>(*message);
        change(*copy);
        return copy;
    }
    /// Runs one export to `destination` (nothing: cancel) and waits for its status line.
    std::string exportTo(const MessagePtr& message, MessageExportFormat format,
                         std::optional<fs::path> destination) {
        model->setStatusMessage(std::nullopt);
        savePanel.answer = std::move(destination);
        // The number of panel requests so far tells whether this export showed a panel.
        const std::size_t asked = savePanel.requests.size();
        model->operations().exportMessage(message, format);
        processEventsUntil([&] { return model->statusMessage().has_value(); }, std::chrono::seconds(5));
        if (!model->statusMessage() && savePanel.requests.size() > asked)
            processEventsFor(std::chrono::milliseconds(100));
        return status();
    }
    fs::path out() { return folders.path() / "out"; }
};

// The base name comes from the subject: spaces turn into hyphens, punctuation is dropped, and
// nothing usable left gives "message". "../../etc/passwd" becomes "etc-passwd", so no path
// separators survive. Each format then adds its own suffix.
TEST_F(InboxViewModelExportTest, SuggestedNames) {
    struct Row {
        std::string subject;
        std::string base;
    };
    const std::vector<Row> rows = {
        {"Welcome to Acme!", "Welcome-to-Acme"},
        {"", "message"},
        {" \t\n ", "message"},
        {"!!!", "message"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", "message"},
        {"Caf\xC3\xA9 \xE2\x80\x94 menu_v2", "Caf-menu_v2"},
        {"(No Subject)", "No-Subject"},
        {"../../etc/passwd", "etc-passwd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subject);
        EmailMessage message;
        message.subject = row.subject;
        EXPECT_EQ(MessageOperations::exportFileName(message, MessageExportFormat::html), row.base + ".html");
        EXPECT_EQ(MessageOperations::exportFileName(message, MessageExportFormat::text),
                  row.base + "_text.txt");
        EXPECT_EQ(MessageOperations::exportFileName(message, MessageExportFormat::headers),
                  row.base + "_headers.txt");
        EXPECT_EQ(MessageOperations::exportFileName(message, MessageExportFormat::raw),
                  row.base + "_raw.eml");
    }
    // Bare LF becomes CRLF, existing CRLF is kept, and a lone CR is left alone, as "c\rd" shows.
    EXPECT_EQ(MessageOperations::exportTextData("a\r\nb\nc\rd\r\n\n"), "a\r\nb\r\nc\rd\r\n\r\n");
}

// An HTML export of a text-only message returns its text body. Text from HTML puts each paragraph
// on its own line, with a leading space. Headers are sorted ignoring case and joined by LF with no
// trailing break. No headers at all gives nullopt. Raw returns the stored bytes.
TEST_F(InboxViewModelExportTest, ContentsPerFormat) {
    const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
    MessagePtr htmlOnly = put(html, "<p>One</p><p>Two</p>");
    MessagePtr textOnly = put("", "line one\r\nline two\r\n");
    MessagePtr headers = withRecord(textOnly, [](EmailMessage& m) {
        m.headers = {{"subject", "S"}, {"From", "f"}, {"date", "d"}, {"Content-Type", "c"}};
    });
    MessagePtr noHeaders = withRecord(textOnly, [](EmailMessage& m) { m.headers.clear(); });
    struct Row {
        std::string name;
        MessagePtr message;
        MessageExportFormat format;
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"html", htmlOnly, MessageExportFormat::html, "<p>One</p><p>Two</p>"},
        {"html of a text message", textOnly, MessageExportFormat::html, "line one\r\nline two\r\n"},
        {"text from html", htmlOnly, MessageExportFormat::text, " One\r\n Two\r\n"},
        {"CRLF text stays CRLF", textOnly, MessageExportFormat::text, "line one\r\nline two\r\n"},
        {"headers ignoring case", headers, MessageExportFormat::headers,
         "Content-Type: c\ndate: d\nFrom: f\nsubject: S"},
        {"no headers", noHeaders, MessageExportFormat::headers, std::nullopt},
        {"raw", textOnly, MessageExportFormat::raw, storage().rawData(*textOnly)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(await(model->operations().exportContent(row.format, row.message)), row.expected);
    }
}

TEST_F(InboxViewModelExportTest, SaveFlow) {
    fs::create_directories(out());
    MessagePtr text = put("", "body\n", "Report");
    MessagePtr empty = put("Content-Type: text/html\r\n", "");

    // The status names only the chosen file's name, not its folder.
    EXPECT_EQ(exportTo(text, MessageExportFormat::text, out() / "chosen.txt"), "Saved text to chosen.txt");
    // The "body\n" text was written with CRLF line ends.
    EXPECT_EQ(readAll(out() / "chosen.txt"), "body\r\n");
    ASSERT_EQ(savePanel.requests.size(), 1u);
    EXPECT_EQ(savePanel.requests[0].suggestedName, "Report_text.txt");
    EXPECT_EQ(savePanel.requests[0].formats.at(0).extensions, std::vector<std::string>{"txt"});
    struct stat info {};
    ASSERT_EQ(::stat((out() / "chosen.txt").c_str(), &info), 0);
    // `umask` can only be read by setting it, so it is set to 0 and restored at once. With a umask
    // of 022, the file is expected to be 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(fs::directory_iterator(out())->path().filename(), "chosen.txt"); // nothing else left there

    EXPECT_EQ(exportTo(text, MessageExportFormat::raw, std::nullopt), "<none>"); // cancelled
    // After the cancel, the panel still started in the folder of the previous successful export.
    EXPECT_EQ(savePanel.requests.back().startFolder, out());                     // the last export's folder

    // An empty body fails before any panel is shown, so the request count stays at 2.
    EXPECT_EQ(exportTo(empty, MessageExportFormat::html, out() / "x.html"), "No html available to save.");
    EXPECT_EQ(savePanel.requests.size(), 2u); // no panel

    // A destination inside a missing directory fails with the system's error text.
    EXPECT_EQ(exportTo(text, MessageExportFormat::html, out() / "gone" / "x.html"),
              "Failed to save html: No such file or directory");

    // With the raw file gone, the panel is still shown (three requests in all), and the failure
    // comes at saving.
    fs::remove(root() / "inbox" / text->id.string() / "raw.eml");
    EXPECT_EQ(exportTo(text, MessageExportFormat::raw, out() / "r.eml"),
              "Failed to save raw: No such file or directory");
    EXPECT_EQ(savePanel.requests.size(), 3u);
}

TEST_F(InboxViewModelExportTest, CopySourceDecodesEightBitMail) {
    // The stored raw data holds bytes that are not valid UTF-8.
    MessagePtr latin1 = storage().store("Subject: caf\xE9\r\n\r\nna\xEFve\r\n", "", {}, "inbox");
    model->operations().copyMessageSource(latin1);
    ASSERT_TRUE(processEventsUntil([&] { return clipboard.text.has_value(); }));
    // The copied text has each invalid byte replaced by the sequence shown, and the clipboard was
    // cleared before it was set.
    EXPECT_EQ(*clipboard.text, "Subject: caf\xEF\xBF\xBD\r\n\r\nna\xEF\xBF\xBDve\r\n");
    EXPECT_EQ(clipboard.calls.front(), "clear");

    fs::remove(root() / "inbox" / latin1->id.string() / "raw.eml");
    model->operations().copyMessageSource(latin1);
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    // With the raw file removed, copying fails with the system's error text.
    EXPECT_EQ(status(), "Failed to copy message source: No such file or directory");
    // The failed copy did not even clear the clipboard, so the two calls from the first copy are
    // all there are.
    EXPECT_EQ(clipboard.calls.size(), 2u); // left as it was
}

// Each row crafts a record whose raw path leaves the store or names something other than the
// message's own raw.eml. Export, copy, reveal, open and the attachment URL must all refuse it.
// Export runs twice to show the refusal holds after the other calls.
TEST_F(InboxViewModelExportTest, FilesOutsideTheStoreReachNoDesktopService) {
    MessagePtr message = put("", "body\r\n");
    const fs::path directory = root() / "inbox" / message->id.string();
    const fs::path outside = folders.path() / "outside.desktop";
    std::ofstream(outside) << "[Desktop Entry]\n";

    struct Row {
        std::string name;
        std::function<MessagePtr()> make;
    };
    const std::vector<Row> rows = {
        {"absolute path",
         [&] {
             return withRecord(message, [&](EmailMessage& m) { m.rawDataRelativePath = outside.string(); });
         }},
        {"dot-dot",
         [&] {
             return withRecord(
                 message, [](EmailMessage& m) { m.rawDataRelativePath = "inbox/../../outside.desktop"; });
         }},
        {"symlink out",
         [&] {
             fs::create_directories(root() / "x" / "L");
             fs::create_symlink(outside, root() / "x" / "L" / "raw.eml");
             return withRecord(message, [](EmailMessage& m) { m.rawDataRelativePath = "x/L/raw.eml"; });
         }},
        {"fifo",
         [&] {
             fs::create_directories(root() / "x" / "F");
             ::mkfifo((root() / "x" / "F" / "raw.eml").c_str(), 0600);
             return withRecord(message, [](EmailMessage& m) { m.rawDataRelativePath = "x/F/raw.eml"; });
         }},
        {"not raw.eml",
         [&] {
             std::ofstream(directory / "run.desktop") << "[Desktop Entry]\n";
             // The appended part stays inside the message's own directory but names a file other
             // than raw.eml.
             return withRecord(message, [](EmailMessage& m) { m.rawDataRelativePath += "/../run.desktop"; });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessagePtr crafted = row.make();
        EXPECT_TRUE(
            exportTo(crafted, MessageExportFormat::raw, out() / "r.eml").starts_with("Failed to save raw: "));
        model->setStatusMessage(std::nullopt);
        model->operations().copyMessageSource(crafted);
        ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
        EXPECT_TRUE(status().starts_with("Failed to copy message source: ")) << status();
        model->operations().showMessageInFileManager(crafted);
        model->operations().openMessageInDefaultMailApp(crafted);
        EmailAttachment attachment;
        attachment.storage.relativePath = crafted->rawDataRelativePath;
        model->operations().revealAttachment(attachment);
        EXPECT_EQ(model->operations().attachmentURL(attachment), fs::path());
        EXPECT_TRUE(
            exportTo(crafted, MessageExportFormat::raw, out() / "r.eml").starts_with("Failed to save raw: "));
    }
    // The wait lets any queued desktop call land before the emptiness checks below.
    processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(workspace.revealed.empty());
    EXPECT_TRUE(workspace.openedFiles.empty());
    EXPECT_FALSE(clipboard.text.has_value());

    // The real files still work.
    model->operations().showMessageInFileManager(message);
    model->operations().openMessageInDefaultMailApp(message);
    ASSERT_TRUE(processEventsUntil(
        [&] { return workspace.revealed.size() == 1 && workspace.openedFiles.size() == 1; }));
    // Paths handed to the desktop are canonical: the message directory for reveal and its raw.eml
    // for open.
    EXPECT_EQ(workspace.revealed.front(), fs::canonical(directory));
    EXPECT_EQ(workspace.openedFiles.front(), fs::canonical(directory / "raw.eml"));
}

// The `cid:` image reference is replaced by a data URL built from the part's content type and its
// base64 body as stored. The attachment URL is the canonical file under the store root.
TEST_F(InboxViewModelExportTest, InlineImagesAndAttachmentsComeFromTheirMessage) {
    const std::string raw =
        "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/html\r\n\r\n<img src=\"cid:logo\">\r\n--b\r\n"
        "Content-Type: image/png\r\nContent-ID: <logo>\r\nContent-Transfer-Encoding: base64\r\n"
        "\r\nUE5H\r\n--b--\r\n";
    MessagePtr stored = storage().store(raw, "", {}, "inbox");
    std::optional<FullMessage> full = storage().withBodies(*stored);
    ASSERT_TRUE(full);
    ASSERT_EQ(stored->attachments.size(), 1u);
    EXPECT_EQ(model->operations().processedHTML(*full), "<img src=\"data:image/png;base64,UE5H\">");
    EXPECT_EQ(model->operations().attachmentURL(stored->attachments[0]),
              fs::canonical(root() / stored->attachments[0].storage.relativePath));

    // An attachment path altered to leave the store is neither inlined nor handed out.
    EmailMessage altered = **full;
    altered.attachments[0].storage.relativePath = "inbox/../../outside";
    std::ofstream(folders.path() / "outside") << "PNG";
    // With the attachment path pointing outside the store, the reference stays as `cid:logo` and
    // no URL is given, even though a file exists at that path.
    EXPECT_EQ(model->operations().processedHTML(FullMessage(std::make_shared<EmailMessage>(altered))),
              "<img src=\"cid:logo\">");
    EXPECT_EQ(model->operations().attachmentURL(altered.attachments[0]), fs::path());
    // A message with no bodies yields no processed HTML at all, not an empty string.
    EXPECT_EQ(model->operations().processedHTML(FullMessage(std::make_shared<EmailMessage>(EmailMessage()))),
              std::nullopt);
}

} // namespace
} // namespace postlark::testing

// EmailStorageIngestTest.cpp - on-disk layout of captured messages, attachment files and paths.
#include "store/EmailStorage.hpp"
#include "store/IndexSnapshotWriter.hpp"

#include "EmailStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

class EmailStorageIngestTest : public testing::StoreFixture {};

TEST_F(EmailStorageIngestTest, WritesLayoutRecordAndIndexEntry) {
    // Invalid UTF-8 in the body must reach raw.eml byte for byte.
    std::string raw = testing::multipartMessage("Layout", {{"report.pdf", "PDF-BYTES", "logo-1"}});
    // The invalid bytes go just before the body text "See attached."; if the helper's message
    // lacked that text, find would return npos and insert would throw std::out_of_range.
    raw.insert(raw.find("See attached."), "caf\xE9 \xFF\xFE ");
    MessagePtr stored =
        storage->store(raw, "from@example.com", {"a@example.com", "b@example.com"}, "Team Inbox");
    ASSERT_TRUE(stored);

    const std::string id = stored->id.string();
    EXPECT_EQ(stored->folder, "Team Inbox");
    EXPECT_EQ(stored->rawDataRelativePath, "Team Inbox/" + id + "/raw.eml");
    // The size is the byte count of the raw input, including the inserted invalid bytes, so
    // nothing was dropped or re-encoded on the way to disk.
    EXPECT_EQ(stored->size, static_cast<std::int64_t>(raw.size()));
    EXPECT_EQ(stored->subject, "Layout");
    EXPECT_FALSE(stored->isRead);
    // A freshly stored message has no originalFolder set.
    EXPECT_FALSE(stored->originalFolder);
    // The envelope sender is written into the record's headers under Envelope-From.
    EXPECT_EQ(stored->headers.at("Envelope-From"), "from@example.com");
    EXPECT_EQ(stored->headers.at("Envelope-To"), "a@example.com, b@example.com");
    EXPECT_EQ(stored->recipients, (std::vector<std::string>{"a@example.com", "b@example.com"}));

    const fs::path directory = root / "Team Inbox" / id;
    EXPECT_EQ(testing::readFileText(directory / "raw.eml"), raw);
    EXPECT_EQ(storage->rawData(*stored), raw);
    auto full = storage->withBodies(*stored);
    ASSERT_TRUE(full);
    // metadata.json holds the record with its bodies, so it is compared against withBodies' result
    // and not the returned record.
    EXPECT_EQ(decodeMetadataJSON(testing::readFileText(directory / "metadata.json")), **full);

    ASSERT_EQ(stored->attachments.size(), 1u);
    const EmailAttachment& attachment = stored->attachments[0];
    EXPECT_EQ(attachment.fileName, "report.pdf");
    EXPECT_EQ(attachment.contentID, "logo-1");
    // 9 is the length of "PDF-BYTES".
    EXPECT_EQ(attachment.size, 9);
    // Attachment files go into an Attachments folder inside the message's own directory, and their
    // path is kept relative to the root.
    EXPECT_EQ(attachment.storage.relativePath, "Team Inbox/" + id + "/Attachments/report.pdf");
    EXPECT_EQ(testing::readFileText(storage->attachmentPath(attachment)), "PDF-BYTES");
    EXPECT_EQ(attachment.checksums, EmailAttachment::Checksums::compute("PDF-BYTES"));

    // Only the message's own files: no temporary files left behind.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    // An exact set, so any staging or temporary file left in the message directory fails this
    // check.
    EXPECT_EQ(names, (std::set<std::string>{"Attachments", "metadata.json", "raw.eml"}));

    // Looking the id up in the index gives back the record that store returned.
    EXPECT_EQ(storage->message(stored->id), stored);
    EXPECT_EQ(storage->counts(false).total, 1);
    // The new message counts as unread because store leaves isRead false.
    EXPECT_EQ(storage->counts(false).unread, 1);
}

// The parser reads the bytes as received: a Latin-1 body decodes in its declared charset, which it
// could not if the store had "repaired" the bytes as UTF-8 first.
TEST_F(EmailStorageIngestTest, ParserGetsTheBytesAsReceived) {
    std::string raw = "Subject: latin\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xE9\r\n";
    MessagePtr stored = storage->store(raw, "", {}, "inbox");
    auto full = storage->withBodies(*stored);
    ASSERT_TRUE(full && (*full)->textBody);
    // The single Latin-1 byte decodes to a two-byte UTF-8 sequence, so the first five bytes are
    // "caf" plus those two.
    EXPECT_EQ((*full)->textBody->substr(0, 5), "caf\xC3\xA9");
    // raw.eml keeps the original Latin-1 byte and is not rewritten as UTF-8.
    EXPECT_EQ(testing::readFileText(root / stored->rawDataRelativePath), raw);
    EXPECT_EQ(stored->size, static_cast<std::int64_t>(raw.size()));
}

TEST_F(EmailStorageIngestTest, EnvelopeAndFolderEdgeCases) {
    struct Row {
        const char* name;
        std::string mailbox;
        std::string envelopeFrom;
        std::vector<std::string> recipients;
        std::string expectedFolder;
        std::string expectedTo;
    };
    // An empty or all-blank mailbox name falls back to "anonymous", and "../etc" becomes "_etc",
    // so the folder stays inside the root.
    const std::vector<Row> rows = {
        {"emptyMailbox", "", "", {}, "anonymous", ""},
        {"onlyBlanks", "  \t ", "x@example.com", {"one@example.com"}, "anonymous", "one@example.com"},
        {"pathInName", "../etc", "x@example.com", {}, "_etc", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The message's own Envelope-From header is replaced by the envelope sender.
        std::string raw = "Envelope-From: forged@example.com\r\nSubject: s\r\n\r\nbody\r\n";
        // The forged Envelope-From header in the raw text must not survive into the record.
        MessagePtr stored = storage->store(raw, row.envelopeFrom, row.recipients, row.mailbox);
        EXPECT_EQ(stored->folder, row.expectedFolder);
        EXPECT_TRUE(fs::is_directory(root / row.expectedFolder / stored->id.string()));
        EXPECT_EQ(stored->envelopeFrom, row.envelopeFrom);
        // Even an empty envelope sender replaces the forged header value, leaving an empty string.
        EXPECT_EQ(stored->headers.at("Envelope-From"), row.envelopeFrom);
        // With no recipients, Envelope-To is present but empty.
        EXPECT_EQ(stored->headers.at("Envelope-To"), row.expectedTo);
        EXPECT_TRUE(stored->attachments.empty());
        // A message without attachments gets no Attachments folder at all.
        EXPECT_FALSE(fs::exists(directoryOf(*stored) / "Attachments"));
    }
}

TEST_F(EmailStorageIngestTest, OverlongMailboxNameStillStores) {
    std::string mailbox(400, 'm');
    MessagePtr stored = storage->store(testing::plainMessage("long"), "", {}, mailbox);
    // 400 bytes of 'm' are cut to fit a single file-name component of at most 255 bytes.
    EXPECT_LE(stored->folder.size(), 255u);
    // The cut keeps a prefix of the mailbox name and does not make up a new one.
    EXPECT_EQ(stored->folder, mailbox.substr(0, stored->folder.size()));
    EXPECT_TRUE(fs::exists(root / stored->rawDataRelativePath));
}

// Attachments whose names coincide, or are longer than a file name may be, each get a file of their
// own; the record keeps the parser's name for display.
TEST_F(EmailStorageIngestTest, DuplicateAndOverlongAttachmentNamesGetFilesOfTheirOwn) {
    // 300 + 4 = 304 bytes, over the 255-byte file-name limit.
    const std::string longName = std::string(300, 'x') + ".pdf";
    // 200 copies of a two-byte character make 400 bytes.
    std::string longUnicodeName; // no extension; the 255-byte cut falls inside a two-byte character
    for (int i = 0; i < 200; ++i)
        longUnicodeName += "\xC3\xA9";
    std::vector<testing::TestAttachment> parts = {
        {"a.txt", "first", ""},   {"a.txt", "second", ""},  {"a (2).txt", "third", ""},
        {longName, "long-1", ""}, {longName, "long-2", ""}, {longUnicodeName, "unicode", ""},
    };
    MessagePtr stored = storage->store(testing::multipartMessage("names", parts), "", {}, "inbox");
    ASSERT_EQ(stored->attachments.size(), parts.size());

    std::set<std::string> paths;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const EmailAttachment& attachment = stored->attachments[i];
        EXPECT_EQ(attachment.fileName, parts[i].fileName);
        // insert's second is false on a repeated path, so two attachments sharing a file fail here
        // and print the path.
        EXPECT_TRUE(paths.insert(attachment.storage.relativePath).second) << attachment.storage.relativePath;
        std::string fileName = fs::path(attachment.storage.relativePath).filename().string();
        EXPECT_LE(fileName.size(), 255u);
        EXPECT_EQ(testing::readFileText(storage->attachmentPath(attachment)), parts[i].content);
        EXPECT_EQ(attachment.size, static_cast<std::int64_t>(parts[i].content.size()));
        EXPECT_EQ(attachment.checksums, EmailAttachment::Checksums::compute(parts[i].content));
    }
    auto fileNameOf = [&](std::size_t i) {
        return fs::path(stored->attachments[i].storage.relativePath).filename().string();
    };
    EXPECT_EQ(fileNameOf(0), "a.txt");
    // The second "a.txt" gets " (2)" before its extension.
    EXPECT_EQ(fileNameOf(1), "a (2).txt");
    // The third part, named "a (2).txt", collides with the file just given to the second, so it
    // becomes "a (2) (2).txt".
    EXPECT_EQ(fileNameOf(2), "a (2) (2).txt");
    EXPECT_TRUE(fileNameOf(3).ends_with(".pdf"));
    // Both long names are shortened with ".pdf" kept, and the second also gets " (2)" before the
    // extension.
    EXPECT_TRUE(fileNameOf(4).ends_with(" (2).pdf"));
    // 255 is odd, so a cut at 255 bytes would split a character; it falls back to 254 bytes, which
    // is 127 whole characters.
    EXPECT_EQ(fileNameOf(5), longUnicodeName.substr(0, 254));

    // The files survive a reload unchanged.
    auto again = reopened()->message(stored->id);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *stored);
}

TEST_F(EmailStorageIngestTest, FailedIngestThrowsAndLeavesNoTraceInListings) {
    storeMessage("kept");
    // A plain file where the mailbox folder should be: the message directory cannot be made.
    testing::writeFileText(root / "blocked", "not a folder");
    // The plain file named "blocked" makes creating the folder fail, and store throws instead of
    // returning null.
    EXPECT_THROW(storage->store(testing::plainMessage("lost"), "", {}, "blocked"), fs::filesystem_error);
    EXPECT_EQ(storage->counts(true).total, 1);
    // Reopening reloads from disk, so this shows that nothing of the failed message was left where
    // a load would find it.
    EXPECT_EQ(reopened()->counts(true).total, 1);
}

TEST_F(EmailStorageIngestTest, RootRemovedWhileRunningIsCreatedAgain) {
    storeMessage("first");
    // Nothing more is being written into the root.
    storage->waitForSearchTexts();
    IndexSnapshotWriter::shared().flush();
    fs::remove_all(root);
    MessagePtr second = storeMessage("second");
    // store creates the missing root and folder again instead of failing.
    EXPECT_TRUE(fs::exists(root / second->rawDataRelativePath));
}

TEST(EmailStorageRootTest, DefaultRootFollowsXDGDataHome) {
    TemporaryDirectory directory;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The value is copied, because setenv may overwrite the string getenv returned.
    std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", directory.path().c_str(), 1);
    {
        EmailStorage storage;
        // Without an explicit root, the store lives in an application folder under XDG_DATA_HOME,
        // and the constructor creates it.
        EXPECT_EQ(storage.rootPath(), directory.path() / "org.postlark.Postlark");
        EXPECT_TRUE(fs::is_directory(storage.rootPath()));
    }
    // The variable is put back as it was: restored if it was set before, unset if it was not.
    if (previous)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(EmailStorageRootTest, AFileWhereTheRootBelongsIsRefused) {
    // Accepted, it let the program start and then fail every message it received.
    TemporaryDirectory directory;
    const fs::path root = directory.path() / "store";
    // The temporary ofstream writes and closes at the end of this statement, leaving a plain file
    // at the root path.
    std::ofstream(root) << "not a folder";
    // The constructor checks the root before any message arrives.
    EXPECT_THROW(EmailStorage{root}, fs::filesystem_error);
}

TEST(EmailStorageRootTest, RelativePathAgainstRoot) {
    TemporaryDirectory directory;
    EmailStorage storage(directory.path() / "r");
    const fs::path root = storage.rootPath();
    struct Row {
        fs::path url;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {root / "a" / "B" / "raw.eml", "a/B/raw.eml"},
        {root, ""},
        {fs::path(root.string() + "/"), ""},
        {"/x/y.eml", "y.eml"},
        {fs::path(root.string() + "2") / "z.eml", "z.eml"}, // a sibling sharing the root's prefix is outside
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.string());
        EXPECT_EQ(storage.relativePath(row.url), row.expected);
    }
}

} // namespace
} // namespace postlark

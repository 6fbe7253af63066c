// AttachmentPreviewTest.cpp - the preview's kind from content, its window, and previews from the store.
#include "viewer/attachments/AttachmentPreview.hpp"

#include "inbox/InboxFixture.hpp"
#include "inbox/MessageReader.hpp"
#include "support/AccessibleTree.hpp"
#include "viewer/attachments/AttachmentListModel.hpp"
#include "viewer/attachments/AttachmentListView.hpp"
#include "viewer/attachments/AttachmentPreviewWindow.hpp"
#include "viewer/attachments/AttachmentsSection.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/text/RawTextView.hpp"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace postlark {
namespace {

using Kind = AttachmentPreview::Kind;
using Button = AttachmentRowDelegate::Button;

// Tests how an attachment preview picks its kind from the bytes rather than the declared type, how
// the shared preview window shows each kind on its own page, and how previews load files that the
// store wrote. pngBytes and pdfBytes make small real files in memory for the table cases. The
// store tests build a message through the inbox fixture, click the list's preview and reveal
// buttons, and check that missing or refused files end on the "other" page with their reason while
// nothing is handed to the desktop to open.
QByteArray pngBytes() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdfBytes() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("page"));
    // The return value is copied before painter and writer are destroyed, so end() is called first
    // to get the finished page into the buffer.
    painter.end();
    return bytes;
}

// One case: the content, the type declared for it, the kind expected from the content, and whether
// the detected type is expected to disagree with the declared one.
struct KindCase {
    const char* name;
    QByteArray bytes;
    const char* declared;
    Kind kind;
    bool declaredDiffers;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(PreviewKind, ComesFromTheContentAndPicksItsPage) {
    const KindCase& c = GetParam();
    // The name "file" reappears as the first line of the other page's details, which the
    // Kind::other branch checks.
    AttachmentPreview preview = AttachmentPreview::fromBytes(c.bytes, QStringLiteral("file"), c.declared);
    // Printing the detected type shows what the content was read as when the kind is wrong.
    EXPECT_EQ(preview.kind, c.kind) << preview.detectedType.toStdString();
    EXPECT_EQ(preview.size, c.bytes.size());
    EXPECT_EQ(preview.declaredTypeDiffers(), c.declaredDiffers) << preview.detectedType.toStdString();

    // Every case shows its preview in the same shared window, replacing whatever the previous case
    // left there.
    AttachmentPreviewWindow& window = AttachmentPreviewWindow::shared();
    window.showPreview(preview);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.shownKind(), c.kind);
    switch (c.kind) {
    case Kind::image:
        EXPECT_EQ(window.currentPage(), window.imagePage());
        break;
    case Kind::pdf:
        EXPECT_EQ(window.currentPage(), window.pdfPage());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window.pdfDocument()->status() == QPdfDocument::Status::Ready; }));
        EXPECT_EQ(window.pdfDocument()->pageCount(), 1);
        break;
    case Kind::text:
        EXPECT_EQ(window.currentPage(), window.textPane());
        // The text pane may still be loading; once it stops, its whole text must equal the
        // preview's decoded text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.textPane()->isLoading(); }));
        EXPECT_EQ(window.textPane()->wholeText(), preview.text);
        break;
    case Kind::other:
        EXPECT_EQ(window.currentPage(), window.otherPage());
        EXPECT_TRUE(window.otherDetails()->text().startsWith(QStringLiteral("file\n")));
        break;
    }
    // The pages not shown offer a screen reader nothing to press.
    for (const testing::AccessibleFault& fault : testing::accessibleFaults(&window))
        ADD_FAILURE() << fault;
}

// The literal is split after the first escape because the following 'E' is a hex digit and would
// join it; with the explicit length of 7 and 57 NULs the content is 64 bytes.
const QByteArray elf = QByteArray("\x7f"
                                  "ELF\x02\x01\x01",
                                  7) +
                       QByteArray(57, '\0');

// A PNG declared as PDF is still an image, with declaredTypeDiffers set; invalid UTF-8 stays text;
// SVG markup counts as an image; empty and truncated PNG data fall back to other, and the empty
// case is also reported as differing from its declared text/plain.
INSTANTIATE_TEST_SUITE_P(
    Files, PreviewKind,
    ::testing::Values(KindCase{"PNGNamedPDF", pngBytes(), "application/pdf", Kind::image, true},
                      KindCase{"PNG", pngBytes(), "image/png", Kind::image, false},
                      KindCase{"PDF", pdfBytes(), "application/pdf", Kind::pdf, false},
                      KindCase{"Text", "hello\nworld\n", "text/plain", Kind::text, false},
                      KindCase{"BadUTF8", "caf\xff\n", "text/plain", Kind::text, false},
                      KindCase{"ELF", elf, "application/octet-stream", Kind::other, false},
                      // A launcher is shown as the text it is, never run.
                      KindCase{"DesktopEntry", "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n",
                               "application/x-desktop", Kind::text, false},
                      KindCase{"SVG",
                               "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                               "height=\"8\"><rect width=\"8\" height=\"8\"/></svg>",
                               "image/svg+xml", Kind::image, false},
                      KindCase{"Empty", QByteArray(), "text/plain", Kind::other, true},
                      KindCase{"BrokenPNG", pngBytes().left(30), "image/png", Kind::other, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentPreview, BadUTF8BecomesReplacementCharacters) {
    // The single invalid byte becomes one U+FFFD, so the text page never has to show raw bytes.
    EXPECT_EQ(AttachmentPreview::fromBytes("caf\xff", {}, {}).text, QStringLiteral("caf\uFFFD"));
}

TEST(AttachmentPreviewWindow, OneWindowReusedAndClosedByEscape) {
    // A local window rather than the shared one, so this test's state is its own.
    AttachmentPreviewWindow window;
    window.showPreview(
        AttachmentPreview::fromBytes(pngBytes(), QStringLiteral("a.png"), QStringLiteral("image/png")));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A second preview switches the same window to the text page instead of opening another.
    window.showPreview(
        AttachmentPreview::fromBytes("text", QStringLiteral("b.txt"), QStringLiteral("text/plain")));
    EXPECT_EQ(window.currentPage(), window.textPane());
    EXPECT_FALSE(window.isModal());
    // The window is non-modal, and Escape hides it rather than leaving it open behind the viewer.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

class PreviewFromStore : public testing::InboxFixture {
protected:
    // The part is declared application/pdf and named picture.pdf but carries base64 PNG bytes, so
    // loading it from the store has to detect an image from the content.
    MessagePtr storeWithAttachment() {
        const QByteArray png = pngBytes().toBase64();
        const std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                                 "--b\r\nContent-Type: application/pdf\r\n"
                                 "Content-Disposition: attachment; filename=\"picture.pdf\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n" +
                                 png.toStdString() + "\r\n--b--\r\n";
        return storeMessage("INBOX", "With attachment", "Sun, 13 Dec 2026 05:00:00 +0000",
                            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n", body);
    }
};

TEST_F(PreviewFromStore, ShowsStoredFilesAndMissingOnesWithoutHandingThemToTheDesktop) {
    makeModel();
    const MessagePtr message = storeWithAttachment();
    ASSERT_EQ(message->attachments.size(), 1u);
    MessageDetailView view(*model, defaults);
    view.resize(700, 500);
    // show(message) hides the widget's own show(), so the base one is called by its qualified name
    // to make the view visible.
    view.QScrollArea::show();
    view.show(message);

    // Drag-out paths arrive from the task pool, and stay inside the store.
    AttachmentsSection* section = view.attachmentsSection();
    ASSERT_TRUE(processEventsUntil([&] { return section->model()->filePath(0).has_value(); }));
    AttachmentListView* list = section->list();
    // buttonRect stays empty until the list has laid out row 0, so the click waits for a non-empty
    // rectangle.
    ASSERT_TRUE(processEventsUntil([&] { return !list->buttonRect(0, Button::preview).isEmpty(); }));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(0, Button::preview).center());
    ASSERT_TRUE(processEventsUntil(
        [&] { return view.previewWindow() && view.previewWindow()->shownKind() == Kind::image; }));
    AttachmentPreviewWindow* window = view.previewWindow();
    EXPECT_TRUE(window->isVisible());

    // The fixture's workspace records reveal requests instead of opening a file manager, which
    // gives the test the stored path.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(0, Button::reveal).center());
    ASSERT_TRUE(processEventsUntil([&] { return !workspace.revealed.empty(); }));
    const std::filesystem::path stored = workspace.revealed.front();
    // The stored file keeps the name from Content-Disposition even though its content is PNG.
    EXPECT_EQ(stored.filename(), "picture.pdf");
    // The store writes attachments without execute bits, so nothing stored can be run as a program.
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(stored).permissions() &
                  (perms::owner_exec | perms::group_exec | perms::others_exec),
              perms::none);

    // With the stored file deleted and the window closed, previewing again has to reach the other
    // page with a missing-file message in the same window.
    std::filesystem::remove(stored);
    window->close();
    view.previewAttachment(message->attachments[0]);
    ASSERT_TRUE(processEventsUntil(
        [&] { return window->otherDetails()->text().contains(QStringLiteral("missing")); }));
    EXPECT_EQ(window->shownKind(), Kind::other);
    EXPECT_EQ(view.previewWindow(), window); // the same window, raised again
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(workspace.openedFiles.empty());
    EXPECT_TRUE(workspace.openedURLs.empty());
}

// A file the store will not open, or one too large to read, is shown with the reason on the
// preview's own page, never as an empty window.
TEST_F(PreviewFromStore, ARefusedFileSaysWhy) {
    makeModel();
    // A file outside every message, with known content, for the link row to point at.
    std::ofstream(folders.path() / "outside") << "secret";
    namespace fs = std::filesystem;
    struct Row {
        const char* name;
        std::function<void(const fs::path& stored, EmailAttachment& record)> prepare;
        QString problem;
    };
    // Each row alters the freshly stored file, or only the local copy of the attachment record,
    // before loading; the path row leaves the message's own record unchanged.
    const Row rows[] = {
        {"link leading out",
         [&](const fs::path& stored, EmailAttachment&) {
             fs::remove(stored);
             fs::create_symlink(folders.path() / "outside", stored);
         },
         QStringLiteral("The file is a link that leads outside its message, so it is not opened.")},
        {"pipe",
         [](const fs::path& stored, EmailAttachment&) {
             fs::remove(stored);
             // A failed ASSERT inside the lambda only returns from the lambda;
             // ASSERT_NO_FATAL_FAILURE at the call site then stops the test.
             ASSERT_EQ(::mkfifo(stored.c_str(), 0600), 0);
         },
         QStringLiteral("The file is not a regular file, so it is not opened.")},
        {"over the size limit",
         [](const fs::path& stored, EmailAttachment&) {
             // resize_file grows the file to one byte past sizeLimit without the test writing that
             // data itself.
             fs::resize_file(stored, std::uintmax_t(AttachmentPreview::sizeLimit) + 1);
         },
         QStringLiteral("Files larger than 67.1 MB are not previewed.")},
        {"missing", [](const fs::path& stored, EmailAttachment&) { fs::remove(stored); },
         QStringLiteral("The file is missing.")},
        {"path outside its message",
         [](const fs::path&, EmailAttachment& record) { record.storage.relativePath = "../../outside"; },
         QStringLiteral("The file's path leads outside its message, so it is not opened.")},
    };
    MessageDetailView view(*model, defaults);
    view.resize(700, 500);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh message for each row, since the earlier rows delete or replace their stored
        // file.
        const MessagePtr message = storeWithAttachment();
        EmailAttachment attachment = message->attachments.at(0);
        ASSERT_NO_FATAL_FAILURE(
            row.prepare(storage().rootPath() / attachment.storage.relativePath, attachment));

        // load is checked directly first and then through the view, so the reason has to be both
        // set in the preview and shown on its page.
        const AttachmentPreview preview =
            AttachmentPreview::load(*model->messageReader(), *message, attachment);
        EXPECT_EQ(preview.kind, Kind::other);
        EXPECT_EQ(preview.problem, row.problem);

        view.show(message);
        view.previewAttachment(attachment);
        ASSERT_TRUE(processEventsUntil([&] {
            // The reason is expected at the end of the other page's details text.
            return view.previewWindow() && view.previewWindow()->otherDetails()->text().endsWith(row.problem);
        }));
        EXPECT_EQ(view.previewWindow()->currentPage(), view.previewWindow()->otherPage());
        EXPECT_TRUE(view.previewWindow()->isVisible());
    }
    // Across all rows no refused file was passed to the desktop to open.
    EXPECT_TRUE(workspace.openedFiles.empty());
}

} // namespace
} // namespace postlark

// AttachmentRowTest.cpp - attachment rows: icons, details, keys, drag-out, and batched building.
#include "viewer/AttachmentRow.hpp"

#include "support/AttachmentData.hpp"
#include "viewer/AttachmentsSection.hpp"
#include "window/SymbolIcon.hpp"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace postlark {
namespace {

using testing::AttachmentData;

// Exercises one attachment row widget and the section that holds many rows. Row tests cover the
// icon chosen from the MIME type, the details and accessible texts, and the length caps; a fixture
// shows the row in a real active window so Space and mouse input pass through Qt's event handling,
// and the drag test swaps in a runner that records drags instead of starting them. The last test
// checks that the section builds rows in batches through the event loop, keeps stored order, hands
// file paths to rows built later too, and drops pending batches when given new attachments.
TEST(AttachmentRow, IconByMimeTypeFirstRuleWins) {
    // Rules are tried in order and the first match wins, ignoring case: "video/zip" is film rather
    // than an archive, "text/pdf" is a rich document rather than plain text, and anything
    // unmatched, the empty type included, falls back to the paperclip.
    const std::pair<const char*, const char*> rows[] = {
        {"image/png", "photo"},
        {"IMAGE/PNG", "photo"},
        {"video/mp4", "film"},
        {"video/zip", "film"},
        {"audio/mpeg", "waveform"},
        {"application/pdf", "doc.richtext"},
        {"text/pdf", "doc.richtext"},
        {"application/zip", "doc.zipper"},
        {"application/gzip", "doc.zipper"},
        {"application/x-7z-compressed", "doc.zipper"},
        {"text/plain", "doc.text"},
        {"text/html", "doc.text"},
        {"application/xhtml+xml", "doc.text"},
        {"application/octet-stream", "paperclip"},
        {"message/rfc822", "paperclip"},
        {"", "paperclip"},
    };
    for (const auto& [type, symbol] : rows) {
        SCOPED_TRACE(type);
        EXPECT_EQ(AttachmentRow::iconName(QString::fromUtf8(type)), QString::fromUtf8(symbol));
        // Every returned name must exist as a symbol, so an icon name with no symbol fails here.
        EXPECT_TRUE(SymbolIcon::has(QString::fromUtf8(symbol)));
    }
}

TEST(AttachmentRow, ShowsTheTypeAsStoredAndNamesItselfWithTheSize) {
    // The icon follows the declared type, not the file name, so a .pdf name with an image type
    // gets the photo icon; the type is shown in capitals as stored, and 2048 bytes show as 2 KB.
    AttachmentRow row(AttachmentData().named("report.pdf").type("IMAGE/PNG").size(2048).record);
    EXPECT_EQ(row.detailsText(), QStringLiteral("IMAGE/PNG • 2 KB"));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Attachment: report.pdf, 2 KB"));
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("Double-click or press Space to preview"));
    EXPECT_EQ(row.property(SymbolIcon::propertyName).toString(), QStringLiteral("photo"));
    EXPECT_EQ(row.previewButton()->toolTip(), QStringLiteral("Preview (Space)"));
    EXPECT_EQ(row.revealButton()->toolTip(), QStringLiteral("Show in File Manager"));

    // Mail text is capped for display; the accessible name carries the capped name too.
    AttachmentRow huge(AttachmentData().named(std::string(5000, 'n')).type(std::string(5000, 't')).record);
    // Only upper bounds are asserted, so the test holds whatever exact cut the row makes on the
    // 5000-character name and type.
    EXPECT_LE(huge.detailsText().size(), 2048 + 16);
    EXPECT_LE(huge.accessibleName().size(), 2048 + 32);
}

class AttachmentRowInput : public ::testing::Test {
protected:
    void SetUp() override {
        row = std::make_unique<AttachmentRow>(
            AttachmentData().named("a.txt").type("text/plain").size(3).record);
        // heightForWidth gives the row the height its layout needs at 520 pixels wide, so the
        // clicks at (20, 10) land inside it.
        row->resize(520, row->heightForWidth(520));
        row->show();
        row->activateWindow();
        // Focus and key delivery need an active window; focus is then cleared so each test starts
        // with an unfocused row.
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.get()));
        row->clearFocus();
    }

    bool sendSpace() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // Marking the event ignored before sending makes isAccepted report whether the row itself
        // took the key.
        press.ignore();
        QApplication::sendEvent(row.get(), &press);
        return press.isAccepted();
    }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // A move carries no triggering button but still reports the held left button in buttons,
        // as Qt's own mouse events do.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), row->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(row.get(), &event);
    }

    std::unique_ptr<AttachmentRow> row;
};

TEST_F(AttachmentRowInput, SpacePreviewsOnlyWhileFocusedAndIsConsumed) {
    QSignalSpy previews(row.get(), &AttachmentRow::previewRequested);
    // Without focus the row leaves Space unaccepted and previews nothing.
    EXPECT_FALSE(sendSpace());
    EXPECT_EQ(previews.count(), 0);

    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(row->hasFocus());
    EXPECT_EQ(previews.count(), 0); // a click only focuses
    EXPECT_TRUE(sendSpace());
    EXPECT_EQ(previews.count(), 1);

    // A double-click previews on its own, without Space.
    QTest::mouseDClick(row.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(previews.count(), 2);
}

TEST_F(AttachmentRowInput, DragsTheFileURLForCopyingOnlyOnceThePathIsKnown) {
    struct Started {
        QList<QUrl> urls;
        Qt::DropActions actions;
    };
    std::vector<Started> started;
    // The injected runner records each drag's URLs and allowed actions instead of running the
    // drag.
    row->setDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        started.push_back({drag.mimeData()->urls(), actions});
    });
    const auto drag = [&] {
        sendMouse(QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
        // The move covers 60 pixels, beyond Qt's default start-drag distance, so press, move and
        // release form a drag gesture.
        sendMouse(QEvent::MouseMove, QPoint(80, 12), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, QPoint(80, 12), Qt::NoButton);
    };

    drag();
    // Without a file path nothing can be dragged, so the same gesture starts no drag.
    EXPECT_FALSE(row->canDrag());
    EXPECT_TRUE(started.empty());

    row->setFilePath(std::filesystem::path("/store/INBOX/ID/attachments/a b.txt"));
    drag();
    ASSERT_EQ(started.size(), 1u);
    // The space in the file name survives through QUrl::fromLocalFile, and only CopyAction is
    // offered, never a move.
    EXPECT_EQ(started[0].urls,
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/store/INBOX/ID/attachments/a b.txt"))});
    EXPECT_EQ(started[0].actions, Qt::DropActions(Qt::CopyAction));
}

TEST(AttachmentsSection, BuildsRowsInBatchesInStoredOrderAndHandsOutPaths) {
    std::vector<EmailAttachment> attachments;
    // Rows share a name and type and differ by size and a fresh UUID, so stored order is checked
    // by id.
    for (int i = 0; i < 450; ++i) {
        EmailAttachment a = AttachmentData().named("same.txt").type("text/plain").size(i).record;
        a.id = UUID::random();
        attachments.push_back(a);
    }
    AttachmentsSection section;
    section.setAttachments(attachments);
    // Right after setAttachments only the first batch exists; the rest are built later from the
    // event loop.
    EXPECT_EQ(section.rows().size(), AttachmentsSection::batchSize);
    EXPECT_TRUE(section.isBuilding());

    // Paths arrive while rows are still being built: later rows take them too.
    section.setFilePaths({{attachments[0].id, "/f0"}, {attachments[449].id, "/f449"}});
    // qWaitFor spins the event loop for up to 5000 ms, letting the pending batches run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section.isBuilding(); }, 5000));
    ASSERT_EQ(section.rows().size(), 450u);
    for (std::size_t i = 0; i < attachments.size(); ++i)
        ASSERT_EQ(section.rows()[i]->attachment().id, attachments[i].id) << i;
    EXPECT_TRUE(section.rows()[0]->canDrag());
    // Row 1 was given no path, so it cannot be dragged.
    EXPECT_FALSE(section.rows()[1]->canDrag());
    EXPECT_TRUE(section.rows()[449]->canDrag());

    std::vector<UUID> previewed;
    QObject::connect(&section, &AttachmentsSection::previewRequested,
                     [&](const EmailAttachment& attachment) { previewed.push_back(attachment.id); });
    // A click on one row's preview button reaches the section's previewRequested with that row's
    // attachment.
    section.rows()[300]->previewButton()->click();
    EXPECT_EQ(previewed, std::vector<UUID>{attachments[300].id});

    // A new message drops the rows and the batches still pending.
    section.setAttachments({attachments[0]});
    // One turn of the event loop lets any batch queued for the old list run; the row count shows
    // it added nothing.
    QApplication::processEvents();
    EXPECT_EQ(section.rows().size(), 1u);
    // The new row has the same id as the old first row, yet its path is not carried over.
    EXPECT_FALSE(section.rows()[0]->canDrag());
}

} // namespace
} // namespace postlark

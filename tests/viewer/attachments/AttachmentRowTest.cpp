// AttachmentRowTest.cpp - the attachments list: icons and texts, keys, buttons, menu, drag-out, height.
#include "viewer/attachments/AttachmentRow.hpp"

#include "support/AttachmentData.hpp"
#include "viewer/attachments/AttachmentListModel.hpp"
#include "viewer/attachments/AttachmentListView.hpp"
#include "viewer/attachments/AttachmentRowDelegate.hpp"
#include "viewer/attachments/AttachmentsSection.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace postlark {
namespace {

using testing::AttachmentData;
using Button = AttachmentRowDelegate::Button;

// The rows expect matching to ignore case and the earliest matching rule to decide. "video/zip"
// gets "film", not "doc.zipper", and "text/pdf" gets "doc.richtext", not "doc.text". Any type no
// rule matches, the empty one included, falls back to "paperclip".
TEST(AttachmentRow, IconByMimeTypeFirstRuleWins) {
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
        // Every symbol the mapping can return must also exist in the icon set, or the row would
        // draw without an icon.
        EXPECT_TRUE(SymbolIcon::has(QString::fromUtf8(symbol)));
    }
}

/// `count` attachments "file-<i>.txt" of i bytes, each with an id of its own.
std::vector<EmailAttachment> attachments(int count) {
    std::vector<EmailAttachment> list;
    for (int i = 0; i < count; ++i) {
        EmailAttachment a =
            AttachmentData().named("file-" + std::to_string(i) + ".txt").type("text/plain").size(i).record;
        // A distinct id per attachment lets setFilePaths and the section's signals single out one
        // row, even when names repeat.
        a.id = UUID::random();
        list.push_back(a);
    }
    return list;
}

/// A message record carrying `list`.
MessagePtr carrying(std::vector<EmailAttachment> list) {
    auto message = std::make_shared<EmailMessage>();
    // A fresh random id per call makes each carried message a new message to the section, which
    // drops the file paths of the previous one.
    message->id = UUID::random();
    message->attachments = std::move(list);
    return message;
}

/// An attachments section with `count` rows shown in a window of its own, laid out; every model
/// is watched by QAbstractItemModelTester.
class AttachmentListTest : public ::testing::Test {
protected:
    // The height is passed straight to setVisibleHeightLimit. The section is shown, activated and
    // waited on until its batched build has finished, so every test starts from a laid-out list.
    void show(std::vector<EmailAttachment> rows, int height = 0) {
        shown = rows;
        section.setMessage(carrying(std::move(rows)));
        section.setVisibleHeightLimit(height);
        section.resize(640, 400);
        section.show();
        section.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
        // Rows are added in batches, so visual rects and indexAt are only reliable once isBuilding
        // turns false; this waits up to ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !section.isBuilding(); }, 10000));
        QApplication::processEvents();
        // Dropping focus lets tests check that Space does nothing until a row has been focused.
        list().clearFocus();
    }

    AttachmentListView& list() { return *section.list(); }
    QWidget* viewport() { return list().viewport(); }
    /// A point on the card of `row`, left of its text.
    QPoint onCard(int row) {
        // visualRect is in viewport coordinates, so the point goes straight to viewport() events;
        // the offset of 8 and 20 lands inside the card but left of its text.
        return list().visualRect(list().model()->index(row, 0)).topLeft() + QPoint(8, 20);
    }
    QPoint onButton(int row, Button button) { return list().buttonRect(row, button).center(); }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The event carries both the viewport-local and the global position, since the view may
        // read either.
        QMouseEvent event(type, QPointF(at), viewport()->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    bool sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Space also gets the text " " so the event looks like a typed space, not just the key
        // code.
        QKeyEvent press(QEvent::KeyPress, key, modifiers,
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        // Qt events start out accepted, so the flag is cleared first; isAccepted then reports only
        // whether the list itself handled the key.
        press.ignore();
        QApplication::sendEvent(&list(), &press);
        return press.isAccepted();
    }

    AttachmentsSection section;
    // Members are built in declaration order, so section exists before the tester and the spies
    // are made from it. In Fatal mode any breach of the model rules aborts the test.
    QAbstractItemModelTester tester{section.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<EmailAttachment> shown;
    // Each spy records the row index the list emits, read back by rowsOf.
    QSignalSpy previews{&list(), &AttachmentListView::previewRequested};
    QSignalSpy reveals{&list(), &AttachmentListView::revealRequested};
};

/// The rows the spy saw, in order.
std::vector<int> rowsOf(const QSignalSpy& spy) {
    std::vector<int> rows;
    // The row is the first, and only read, argument of each emission.
    for (const QList<QVariant>& arguments : spy)
        rows.push_back(arguments.at(0).toInt());
    return rows;
}

TEST_F(AttachmentListTest, RowsShowAndSpeakTheTypeAsStoredWithTheSize) {
    // The second row has a 5000-character name and type, to check that display and speech cap mail
    // text.
    show({AttachmentData().named("report.pdf").type("IMAGE/PNG").size(2048).record,
          AttachmentData().named(std::string(5000, 'n')).type(std::string(5000, 't')).record});
    const AttachmentListModel& model = *section.model();
    // 2048 bytes show as "2 KB". The type is shown exactly as stored, in capitals, while the icon
    // lookup still maps it to "photo".
    EXPECT_EQ(model.row(0).detailsText(), QStringLiteral("IMAGE/PNG • 2 KB"));
    EXPECT_EQ(model.row(0).symbol, QStringLiteral("photo"));
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(AttachmentRowDelegate::toolTip(Button::preview), QStringLiteral("Preview (Space)"));
    EXPECT_EQ(AttachmentRowDelegate::toolTip(Button::reveal), QStringLiteral("Show in File Manager"));

    // Assistive technology reads each row as one element with its name, size and hint.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Attachments"));
    ASSERT_EQ(accessible->childCount(), 2);
    QAccessibleInterface* row = accessible->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Attachment: report.pdf, 2 KB"));
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("Double-click or press Space to preview"));

    // Mail text is capped for display; the spoken name carries the capped name too.
    EXPECT_LE(model.row(1).detailsText().size(), 2048 + 16);
    EXPECT_LE(accessible->child(1)->text(QAccessible::Name).size(), 2048 + 32);
}

TEST(AttachmentRow, NamesAndTypesFromMailKeepOneLineAndTheirOrder) {
    const AttachmentRow row = AttachmentRow::of(AttachmentData()
                                                    .named(std::string("ctl\0tail\nInvoice\u202Efdp.exe", 26))
                                                    .type("text/plain\r\n")
                                                    .record);
    // Fixed on the 26 bytes given: NUL and newline become spaces, and the U+202E direction
    // override becomes U+FFFD. Passing the length keeps the embedded NUL, which a plain C string
    // would end at. The characters keep their order.
    EXPECT_EQ(row.name, QStringLiteral("ctl tail Invoice\uFFFDfdp.exe"));
    // Each of the trailing CR and LF becomes one space, so the type keeps its length.
    EXPECT_EQ(row.mimeType, QStringLiteral("text/plain  "));
}

TEST_F(AttachmentListTest, SpacePreviewsTheFocusedRowAndAClickOnlyFocusesIt) {
    show(attachments(3));
    EXPECT_FALSE(sendKey(Qt::Key_Space)); // no row is focused yet
    EXPECT_EQ(previews.count(), 0);

    // QTest::mouseClick sends a press and a release at the card of row 1.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, onCard(1));
    ASSERT_TRUE(list().hasFocus());
    EXPECT_EQ(list().currentIndex().row(), 1);
    EXPECT_EQ(previews.count(), 0); // a click only focuses
    EXPECT_TRUE(sendKey(Qt::Key_Space));
    EXPECT_EQ(rowsOf(previews), std::vector<int>{1});

    // A double click arrives as a click, then the double click.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, onCard(2));
    // One preview is expected for the whole pair: the single click before it only moves focus to
    // row 2.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, onCard(2));
    EXPECT_EQ(rowsOf(previews), (std::vector<int>{1, 2}));

    // The focused row carries the accent outline; the others do not.
    const QImage image = viewport()->grab().toImage();
    const auto edge = [&](int row) {
        const QRect item = list().visualRect(list().model()->index(row, 0));
        // One pixel inside the card's left edge, 30 px down, is where the focus outline is drawn.
        return QColor(image.pixel(item.left() + 1, item.top() + 30));
    };
    EXPECT_EQ(edge(2), WindowPalette::systemAccent());
    EXPECT_NE(edge(0), WindowPalette::systemAccent());
}

TEST_F(AttachmentListTest, ButtonsActOnAReleaseOverThemAndSelectNothing) {
    show(attachments(3));
    struct Row {
        const char* name;
        QPoint press;
        QPoint release;
        std::vector<int> previewed;
        std::vector<int> revealed;
    };
    // Each case gives the press point, the release point and the expected signals. A release 2 px
    // off still counts as over the button; releasing elsewhere, or pressing outside the button
    // first, must emit nothing.
    const Row rows[] = {
        {"Preview", onButton(2, Button::preview), onButton(2, Button::preview), {2}, {}},
        {"Reveal", onButton(0, Button::reveal), onButton(0, Button::reveal) + QPoint(2, 1), {}, {0}},
        {"released elsewhere", onButton(1, Button::preview), onCard(1), {}, {}},
        {"released on the other button", onButton(1, Button::preview), onButton(1, Button::reveal), {}, {}},
        {"pressed beside the buttons", onCard(1), onButton(1, Button::reveal), {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        previews.clear();
        reveals.clear();
        // Selection is cleared per case so the check below only sees what this case's press and
        // release did.
        list().selectionModel()->clear();
        sendMouse(QEvent::MouseButtonPress, row.press, Qt::LeftButton, Qt::LeftButton);
        // A move with the left button held sits between press and release, as a real pointer would
        // send.
        sendMouse(QEvent::MouseMove, row.release, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, row.release, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(rowsOf(previews), row.previewed);
        EXPECT_EQ(rowsOf(reveals), row.revealed);
        // A button that acted must not have selected its row as a side effect.
        if (!row.previewed.empty() || !row.revealed.empty())
            EXPECT_TRUE(list().selectionModel()->selectedIndexes().isEmpty());
    }
}

TEST_F(AttachmentListTest, DragsTheFileURLForCopyingOnlyOnceThePathIsKnown) {
    show(attachments(2));
    struct Started {
        QList<QUrl> urls;
        Qt::DropActions actions;
    };
    std::vector<Started> started;
    // The runner records each drag's URLs and allowed actions in place of running it, so the test
    // can inspect them.
    list().setDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        started.push_back({drag.mimeData()->urls(), actions});
    });
    const auto drag = [&](int row) {
        const QPoint from = onCard(row);
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Moves of 30 and then 60 px from the press point go well beyond a small click jitter.
        sendMouse(QEvent::MouseMove, from + QPoint(30, 2), Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, from + QPoint(60, 4), Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, from + QPoint(60, 4), Qt::LeftButton, Qt::NoButton);
    };

    drag(0);
    // Without a known path, filePath returns an empty optional and dragging starts nothing.
    EXPECT_FALSE(section.model()->filePath(0));
    EXPECT_TRUE(started.empty());

    // The path contains a space; QUrl::fromLocalFile gives the expected URL to compare against.
    section.setFilePaths({{shown[0].id, "/store/INBOX/ID/attachments/a b.txt"}});
    drag(0);
    drag(1); // still without a path
    // Only row 0's second drag started: row 1 still has no path.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].urls,
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/store/INBOX/ID/attachments/a b.txt"))});
    // Only copying is offered, never a move.
    EXPECT_EQ(started[0].actions, Qt::DropActions(Qt::CopyAction));
}

TEST_F(AttachmentListTest, TheRowMenuReachesBothActionsFromTheKeyboardAndThePointer) {
    show(attachments(3));
    struct Row {
        const char* name;
        std::function<void()> open;
        int chosen; // 0: Preview, 1: Show in File Manager
        int row;
    };
    const Row rows[] = {
        {"Menu key", [&] { sendKey(Qt::Key_Menu); }, 1, 2},
        {"Shift+F10", [&] { sendKey(Qt::Key_F10, Qt::ShiftModifier); }, 0, 2},
        {"secondary click",
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, onCard(1), viewport()->mapToGlobal(onCard(1)));
             QApplication::sendEvent(viewport(), &event);
         },
         1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        previews.clear();
        reveals.clear();
        // Each case starts with row 2 current and the list focused. The keyboard cases therefore
        // act on row 2, while the secondary click on row 1 must move the current row there.
        list().setCurrentIndex(list().model()->index(2, 0));
        list().setFocus();
        row.open();
        // openMenu exposes the menu currently shown, so the test can trigger an action directly.
        QMenu* menu = list().openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Preview"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Show in File Manager"));
        menu->actions()[row.chosen]->trigger();
        menu->close();
        EXPECT_EQ(rowsOf(row.chosen == 0 ? previews : reveals), std::vector<int>{row.row});
        EXPECT_EQ(list().currentIndex().row(), row.row);
        // Processing events lets the closed menu finish closing before the next case opens
        // another.
        QApplication::processEvents();
    }

    // Another message closes an open menu, so it never acts on a row that changed underneath it.
    sendKey(Qt::Key_Menu);
    // A QPointer turns null if the menu is deleted, so the check below covers deletion as well as
    // hiding.
    QPointer<QMenu> menu = list().openMenu();
    ASSERT_TRUE(menu);
    section.setMessage(carrying(attachments(1)));
    QApplication::processEvents();
    // Either outcome means the stale menu can no longer act.
    EXPECT_TRUE(!menu || !menu->isVisible());
}

TEST_F(AttachmentListTest, GrowsWithItsRowsUpToTheVisibleLimitThenScrollsInside) {
    show(attachments(3));
    const QRect last = list().visualRect(list().model()->index(2, 0));
    // Without a limit, the list is exactly as tall as its rows: the last card's bottom plus one,
    // with no scroll bar.
    EXPECT_EQ(list().height(), last.bottom() + 1);
    EXPECT_FALSE(list().verticalScrollBar()->isVisible());
    // The gap between two cards belongs to neither.
    const QRect first = list().visualRect(list().model()->index(0, 0));
    // visualRect spans the card and the gap under it, yet 2 px above its bottom indexAt finds no
    // row.
    EXPECT_FALSE(list().indexAt(QPoint(first.center().x(), first.bottom() - 2)).isValid());
    EXPECT_EQ(list().indexAt(QPoint(first.center().x(), first.top() + 4)).row(), 0);

    // A 150 px limit is below the three rows' height, so the list stops growing and scrolls.
    section.setVisibleHeightLimit(150);
    QApplication::processEvents();
    EXPECT_EQ(list().height(), 150);
    EXPECT_GT(list().verticalScrollBar()->maximum(), 0);

    // At either end of its own scrolling the wheel goes on to the column.
    const auto wheel = [&](int delta) {
        // A delta of 120 is one wheel notch up; -120 is one notch down.
        QWheelEvent event(QPointF(20, 20), viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Accepted beforehand, so a false result means the view ignored the wheel and left it to
        // its parent column.
        event.accept();
        QApplication::sendEvent(viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel(120)); // up, at the top
    EXPECT_TRUE(wheel(-120));
    list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
    EXPECT_FALSE(wheel(-120)); // down, at the end
}

// The fault this list mends: ten thousand rows were ten thousand widgets (and thirty thousand
// accessible objects), built over seconds. Now they are painted rows, laid out in batches.
TEST_F(AttachmentListTest, TenThousandRowsArePaintedAndLaidOutInBatches) {
    // The limit is set before the message arrives, so the list should stop at 600 px while rows
    // are still being added.
    section.setVisibleHeightLimit(600);
    section.resize(640, 700);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    // The child widget count before loading is the baseline; painted rows must add none.
    const auto before = section.findChildren<QWidget*>().size();
    section.setMessage(carrying(attachments(10'000)));
    QApplication::processEvents();
    // Right after one event pass, the build is still running rather than done in a single step.
    EXPECT_TRUE(section.isBuilding()); // a batch at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.isBuilding(); }, 60000));
    EXPECT_EQ(section.findChildren<QWidget*>().size(), before);
    EXPECT_EQ(list().height(), 600);
    EXPECT_TRUE(list().verticalScrollBar()->isVisible());

    list().scrollToBottom();
    QApplication::processEvents();
    // A point 30 px above the viewport's bottom, once scrolled to the end, must hit the last of
    // the 10 000 rows.
    const QModelIndex bottom = list().indexAt(QPoint(40, list().viewport()->height() - 30));
    EXPECT_EQ(bottom.row(), 9'999);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list());
    // Assistive technology still sees one child per row, though no row has a widget.
    EXPECT_EQ(accessible->childCount(), 10'000);
}

TEST(AttachmentsSection, HandsOutTheRowsAttachmentAndForgetsPathsOnANewMessage) {
    std::vector<EmailAttachment> list = attachments(450);
    for (EmailAttachment& a : list)
        a.fileName = "same.txt";
    AttachmentsSection section;
    section.setMessage(carrying(list));
    // Paths are given for the first and last rows only.
    section.setFilePaths({{list[0].id, "/f0"}, {list[449].id, "/f449"}});
    const AttachmentListModel& model = *section.model();
    ASSERT_EQ(model.rowCount(), 450);
    for (int i = 0; i < model.rowCount(); ++i)
        ASSERT_EQ(model.attachment(i).id, list[std::size_t(i)].id) << i;
    // Only a row with a known file path can be dragged.
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model.flags(model.index(1)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(model.filePath(449), std::filesystem::path("/f449"));

    std::vector<UUID> previewed;
    std::vector<UUID> revealed;
    QObject::connect(&section, &AttachmentsSection::previewRequested,
                     [&](const EmailAttachment& attachment) { previewed.push_back(attachment.id); });
    QObject::connect(&section, &AttachmentsSection::revealRequested,
                     [&](const EmailAttachment& attachment) { revealed.push_back(attachment.id); });
    // The list emits bare row numbers; the section turns each into that row's attachment.
    emit section.list()->previewRequested(300);
    emit section.list()->revealRequested(449);
    EXPECT_EQ(previewed, std::vector<UUID>{list[300].id});
    EXPECT_EQ(revealed, std::vector<UUID>{list[449].id});

    // The same attachment in a new message (new id from carrying) loses its path, so it is neither
    // found nor draggable.
    section.setMessage(carrying({list[0]}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.filePath(0));
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);
}

} // namespace
} // namespace postlark

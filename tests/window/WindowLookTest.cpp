// WindowLookTest.cpp - what the window shows at its minimum size and larger: titles, counts, hover
// buttons, count pills, tooltips and the appearance button, checked as geometry, elision and sampled
// colours.
#include "MessageListFixture.hpp"
#include "SidebarFixture.hpp"
#include "WindowFixture.hpp"

#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "window/HeaderBar.hpp"
#include "window/MainWindowToolbar.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageRowDelegate.hpp"
#include "window/SidebarDelegate.hpp"
#include "widgets/TextStyles.hpp"

#include <QHelpEvent>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

namespace postlark::testing {
namespace {

// The two sizes the title test loops over; the tooltip and appearance tests use only the first.
const QSize windowSizes[] = {QSize(960, 620), QSize(1600, 1000)};

/// `widget`'s rectangle in `ancestor`'s coordinates.
QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    // The origin is mapped through the parents into `ancestor` while the size is kept, so
    // `ancestor` has to be one of the widget's parents for the point to mean anything.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Holds one window for the whole test; `showWindow` reuses it instead of building a new one on
// each call.
class WindowLookTest : public WindowFixture {
protected:
    /// The window at `size` with the mailboxes set, shown.
    void showWindow(QSize size, std::vector<Mailbox> mailboxes,
                    std::map<std::string, std::int64_t> tags = {}) {
        // The window is made and refreshed only on the first call. Later calls only replace the
        // mailboxes and tag counts, resize and show the same window again.
        if (!window) {
            makeWindow();
            await(model->refresh());
        }
        model->setMailboxes(std::move(mailboxes));
        model->setTagCounts(std::move(tags));
        window->resize(size);
        window->show();
        // Lets the resize, show and model changes reach layout and painting before anything is
        // measured.
        settle();
    }

    // Uses EXPECT_NE because googletest's ASSERT macros only compile in functions that return
    // void; a null pointer is reported, and the test then goes on.
    HeaderBar& headerBar() {
        auto* list = qobject_cast<MessageListColumn*>(window->listColumn());
        EXPECT_NE(list, nullptr);
        HeaderBar* bar = list->headerBar();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
};

// Each window size is tried with each row. A row selects the Trash, the long mailbox or the
// billing tag. The test then checks the title's text and elision, that no visible neighbour starts
// before the title ends, and whether the count line is shown.
TEST_F(WindowLookTest, ListTitlesKeepTheirFirstWordAndElideWithAnEllipsis) {
    const std::string longName = "Quarterly reports for the northern region and the islands";
    // One Inbox message tagged "billing" matches the tag count of 1 passed to `showWindow`, which
    // is where the "1 tagged message" count line comes from.
    auto tagged = records("Inbox", 1, [](EmailMessage& m, int) { m.setTags({"billing"}); });
    const std::vector<Mailbox> mailboxes = {Mailbox{"Inbox", tagged}, Mailbox{longName, records(longName, 2)},
                                            Mailbox{".Trash", records(".Trash", 2)}};
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString title;
        QString countLine; // empty: none shown
    };
    const Row rows[] = {
        {"the Trash with Empty Trash", [&] { model->setSelectedMailboxID(".Trash"); }, "Trash", {}},
        {"a long mailbox name",
         [&] { model->setSelectedMailboxID(longName); },
         QString::fromStdString(longName),
         {}},
        {"a tag and its count line", [&] { model->selectTag("billing"); }, "billing",
         "1 tagged message across all inboxes"},
    };
    for (const QSize size : windowSizes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << row.name << " at " << size.width() << "x" << size.height());
            showWindow(size, mailboxes, {{"billing", 1}});
            // Clears the previous row's tag selection, so a mailbox row is not still filtered by
            // "billing".
            model->clearTagFilter();
            row.arrange();
            settle();
            HeaderBar& bar = headerBar();
            const ElidedLabel* title = bar.title();
            ASSERT_EQ(title->text(), row.title);
            const QString shown = title->displayedText();
            // `section` keeps the text up to the first space: "Quarterly reports for…" gives
            // "Quarterly", and "Trash" gives "Trash" itself.
            const QString firstWord = row.title.section(u' ', 0, 0);
            EXPECT_TRUE(shown.startsWith(firstWord)) << shown.toStdString();
            // A title that fits is shown unchanged; only a shortened one has to end in an
            // ellipsis.
            if (shown != row.title) {
                EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
            }
            // Nothing stands over the title: the next widget to its right starts after it ends.
            const QRect titleRect = rectIn(title, &bar);
            for (const QWidget* neighbour : std::initializer_list<const QWidget*>{
                     bar.clearTagButton(), bar.emptyTrashButton(), bar.filterButton()}) {
                if (neighbour->isVisible()) {
                    // `QRect::right()` is left + width − 1, so for a 100-pixel title at x = 10,
                    // `right()` is 109 and a neighbour starting at 109 passes.
                    EXPECT_GE(rectIn(neighbour, &bar).left(), titleRect.right());
                }
            }
            if (bar.clearTagButton()->isVisible()) {
                // The chip follows the title, not the bar's far end.
                EXPECT_LE(rectIn(bar.clearTagButton(), &bar).left() - titleRect.right(), 8);
            }
            // Only the tag row expects a count line, so it must be hidden for both mailbox rows.
            EXPECT_EQ(bar.countLine()->isVisible(), !row.countLine.isEmpty());
            if (!row.countLine.isEmpty()) {
                EXPECT_EQ(bar.countLine()->text(), row.countLine);
                const QString line = bar.countLine()->displayedText();
                EXPECT_TRUE(line == row.countLine || line.endsWith(u'…')) << line.toStdString();
                // Whether full or shortened, the count line must end at or before the filter
                // button's left edge.
                EXPECT_LE(rectIn(bar.countLine(), &bar).right(), rectIn(bar.filterButton(), &bar).left());
            }
            // In the Trash the button keeps its text wherever the title keeps its first word beside it.
            if (bar.emptyTrashButton()->isVisible() && size.width() >= 1600) {
                EXPECT_EQ(bar.emptyTrashButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            }
            // The accessible name is checked on every row, including rows where the button is
            // hidden.
            EXPECT_EQ(bar.emptyTrashButton()->accessibleName(), "Empty Trash");
        }
    }
}

// `firstWordWidth` must equal the rounded-up headline advance of the kept text. That is the whole
// title for one word, the first word plus "…" otherwise, with surrounding spaces dropped and a
// line break counted as a word break.
TEST(HeaderBarFirstWord, IsTheFirstWordAndAnEllipsisOrTheWholeTitle) {
    const QFont font = TextStyles::font(TextStyles::Style::headline);
    const QFontMetricsF metrics(font);
    struct Row {
        const char* title;
        QString kept;
    };
    for (const Row& row : {Row{"Trash", "Trash"}, Row{"Order mail", "Order…"}, Row{"  padded  ", "padded"},
                           Row{"line\nbreak", "line…"}}) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(HeaderBar::firstWordWidth(QString::fromUtf8(row.title), font),
                  int(std::ceil(metrics.horizontalAdvance(row.kept))));
    }
}

class HoverButtonLookTest : public MessageListFixture {};

// For a plain row and a selected one, the pointer hovers row 0. The row is grabbed, and the pixels
// in a band around each hover button must be the row's background colour exactly.
TEST_F(HoverButtonLookTest, ButtonsStandOnTheRowsOwnColourOverThePreview) {
    auto list = records("Inbox", 2, [](EmailMessage& m, int) {
        // The long subject and preview make sure text reaches the area under the buttons at a
        // 280-pixel column width.
        m.subject = "A subject long enough for two full lines of the narrowest list column there is";
        m.bodyPreview = "Wide preview text that fills every line of the row from the first word to the last, "
                        "so that the buttons stand over some of it whatever the width of the column";
    });
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected row" : "row");
        showColumn({Mailbox{"Inbox", list}}, QSize(280, 600));
        if (selected) {
            // Sets both the selected set and the single selected id so the row paints as selected.
            model->setSelectedMessageIDs({list[0]->id});
            model->setSelectedMessageID(list[0]->id);
        }
        settle();
        // Moving the pointer over the row's centre is what makes the hover buttons appear.
        QTest::mouseMove(view().viewport(), rowRect(0).center());
        settle();
        const QImage image = view().viewport()->grab(rowRect(0)).toImage();
        // Selected rows are expected in the accent colour, others in gray19, compared as exact RGB
        // values.
        const QRgb expected = (selected ? WindowPalette::systemAccent() : WindowPalette::gray19()).rgb();
        for (const auto button :
             {MessageRowDelegate::RowButton::readState, MessageRowDelegate::RowButton::trash}) {
            // The row's rectangle is placed at the origin because the image covers only row 0, so
            // the tile is in the image's own coordinates.
            const QRect tile =
                MessageRowDelegate::buttonRect(QRect(QPoint(0, 0), rowRect(0).size()), view().font(), button);
            // A ring between 2 and 5 pixels outside the tile: the row's colour only, no text.
            int textPixels = 0;
            // Each inset from 2 to 5 walks one rectangle's edges, top and bottom then left and
            // right. A corner is counted twice, but any mismatch still gives a non-zero total.
            for (int inset = 2; inset <= 5; ++inset) {
                const QRect ring = tile.adjusted(-inset, -inset, inset, inset);
                for (int x = ring.left(); x <= ring.right(); ++x)
                    for (int y : {ring.top(), ring.bottom()})
                        textPixels += image.pixel(x, y) != expected;
                for (int y = ring.top(); y <= ring.bottom(); ++y)
                    for (int x : {ring.left(), ring.right()})
                        textPixels += image.pixel(x, y) != expected;
            }
            EXPECT_EQ(textPixels, 0) << "button " << int(button);
        }
    }
}

class SidebarLookTest : public SidebarFixture {};

// Counts below 1000 are shown as they are. From 1000 to 9999 one decimal is kept and cut off, not
// rounded, so 9999 gives 9.9K. From 10000 on only whole thousands remain, so 99999 gives 99K;
// millions work the same way, as in 2.5M.
TEST(SidebarCounts, AbbreviateLargeCountsWithoutRoundingUp) {
    struct Row {
        qint64 count;
        const char* shown;
    };
    for (const Row& row : {Row{0, "0"}, Row{999, "999"}, Row{1000, "1.0K"}, Row{1299, "1.2K"},
                           Row{9999, "9.9K"}, Row{33334, "33K"}, Row{99999, "99K"}, Row{100000, "100K"},
                           Row{999999, "999K"}, Row{2500000, "2.5M"}, Row{123456789, "123M"}}) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(SidebarDelegate::compactCount(row.count), QString::fromLatin1(row.shown));
    }
}

// The same large counts are abbreviated in a 200-pixel row but not in a 320-pixel one, and small
// counts are never abbreviated, even at 200 pixels.
TEST(SidebarCounts, AbbreviateOnlyWhereTheNameWouldLoseItsFirstCharacters) {
    const QFont base = QApplication::font();
    struct Row {
        const char* name;
        qint64 unread;
        qint64 total;
        int rowWidth;
        bool abbreviated;
    };
    for (const Row& row : {Row{"small counts, narrow", 3, 12, 200, false},
                           Row{"large counts, narrow", 33334, 100000, 200, true},
                           Row{"large counts, wide", 33334, 100000, 320, false},
                           Row{"short name, large counts, narrow", 33334, 100000, 120, true}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SidebarDelegate::abbreviatesCounts(QStringLiteral("Billing"), row.unread, row.total, base,
                                                     row.rowWidth),
                  row.abbreviated);
    }
}

TEST_F(SidebarLookTest, NameKeepsItsFirstCharactersBesideLargeCounts) {
    prepareModel({Mailbox{"Billing", sidebarRecords("Billing", 12000, 10001)}});
    MailboxSidebar& shown = makeSidebar(QSize(200, 400));
    (void)shown;
    const QRect row = view().visualRect(view().model()->index(0, 0));
    const QImage image = view().viewport()->grab(row).toImage();
    // The pill starts where its blue unread segment does, on the row's middle line.
    const QRgb blue = SidebarDelegate::unreadColour().rgb();
    int pillLeft = -1;
    // Scans the row's middle line from the left and stops at the first pixel that exactly matches
    // the unread colour.
    for (int x = 0; x < image.width() && pillLeft < 0; ++x)
        if (image.pixel(x, image.height() / 2) == blue)
            pillLeft = x;
    ASSERT_GE(pillLeft, 0);
    // The name's x position is the sum of the outer and inner padding, the symbol's frame and the
    // spacing after it.
    const int nameLeft = SidebarDelegate::outerHorizontal + SidebarDelegate::paddingHorizontal +
                         SidebarDelegate::symbolFrame + SidebarDelegate::spacing;
    const QFont headline = TextStyles::font(TextStyles::Style::headline, view().font());
    // The space from the name's start to the pill, less the minimum gap, must still hold the part
    // of "Billing" the delegate keeps.
    EXPECT_GE(pillLeft - SidebarDelegate::minimumPillGap - nameLeft,
              SidebarDelegate::keptNameWidth(QStringLiteral("Billing"), headline));
}

TEST_F(WindowLookTest, TooltipsTakeThePaletteOfTheWindowTheyShowOver) {
    showWindow(windowSizes[0], {Mailbox{"Inbox", records("Inbox", 1)}});
    QWidget lightWindow;
    auto* lightButton = new QToolButton(&lightWindow);
    lightWindow.show();
    // Read before any tooltip is shown, so the light row is compared against the application's
    // starting tooltip palette.
    const QPalette system = QToolTip::palette();
    const auto askForTooltip = [](QWidget* widget) {
        // The help event carries the point (1, 1) in both the widget's coordinates and global
        // ones, and it is delivered synchronously.
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(widget, &help);
    };
    struct Row {
        const char* name;
        QWidget* widget;
        QColor base;
    };
    const Row rows[] = {
        {"over the dark window", headerBar().filterButton(),
         DarkWindowAppearance::palette().color(QPalette::ToolTipBase)},
        {"over a light window", lightButton, system.color(QPalette::ToolTipBase)},
        {"over the dark window's menu", window->toolbar()->appearanceMenu(),
         DarkWindowAppearance::palette().color(QPalette::ToolTipBase)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows run dark, light, then dark again, so the palette has to switch back each time, not
        // just once.
        askForTooltip(row.widget);
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), row.base);
    }
    EXPECT_LT(DarkWindowAppearance::palette().color(QPalette::ToolTipBase).lightnessF(), 0.3);
    // Hides the tooltip so it does not stay open into later tests.
    QToolTip::hideText();
}

// At rest, the button's face must match the toolbar. After a menu opens with the button marked as
// under the pointer and then closes, the button must report that it is not under the pointer and
// show its resting look again.
TEST_F(WindowLookTest, AppearanceButtonIsDrawnAtRestOnceItsMenuCloses) {
    showWindow(windowSizes[0], {});
    QToolButton* button = window->toolbar()->appearanceButton();
    const auto flatSample = [&] {
        // A flat spot of the button's face, away from its symbol, against the toolbar beside it.
        const QImage toolbar = window->toolbar()->grab().toImage();
        // This spot is 2 pixels inside the button's left edge at mid-height; the other sample is 4
        // pixels further left, on the toolbar itself.
        const QPoint corner = button->mapTo(window->toolbar(), QPoint(2, button->height() / 2));
        return std::pair{toolbar.pixel(corner), toolbar.pixel(corner - QPoint(4, 0))};
    };
    const auto [faceAtRest, besideAtRest] = flatSample();
    EXPECT_EQ(faceAtRest, besideAtRest);
    EXPECT_TRUE(button->styleSheet().isEmpty()) << "a style sheet would paint it in the light palette";

    // The menu took the pointer: the button heard no leave while it was open.
    QCursor::setPos(window->mapToGlobal(QPoint(10, window->height() - 10)));
    // Marks the button as hovered, which is the state it would be in when its menu was opened with
    // the mouse.
    button->setAttribute(Qt::WA_UnderMouse, true);
    window->toolbar()->appearanceMenu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle();
    window->toolbar()->appearanceMenu()->hide();
    settle();
    EXPECT_FALSE(button->underMouse());
    const auto [face, beside] = flatSample();
    EXPECT_EQ(face, beside);
}

} // namespace
} // namespace postlark::testing

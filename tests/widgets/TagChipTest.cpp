// TagChipTest.cpp - painted chips' sizes and texts; the removable chip's click targets and hover.
#include "widgets/RemovableTagChip.hpp"
#include "widgets/TagChipPainter.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>

#include <cmath>

namespace postlark {
namespace {

// Long enough that the row capping the text at 110 pixels must elide it, while the row with no
// maximum keeps it whole; the removable-chip test appends markup to it.
const QString longTag = QStringLiteral("a-rather-long-tag-name-that-never-fits-in-a-chip-of-any-size-at-all");

// One expected case: the chip to measure, the text style its size maps to, the inset added on each
// side horizontally and vertically, and whether the shown text must end in an ellipsis.
struct ChipSizeRow {
    const char* name;
    TagChip chip;
    TextStyles::Style style;
    qreal horizontal;
    qreal vertical;
    bool elided;
};

// googletest calls this to print a failing parameter, so a failure names its row instead of
// dumping the struct's bytes.
void PrintTo(const ChipSizeRow& row, std::ostream* out) {
    *out << row.name;
}

class TagChipSizeTest : public ::testing::TestWithParam<ChipSizeRow> {};

// Expected width is ceil(min(text advance, maxTextWidth)) + 2 × horizontal inset, and height is
// ceil(line height) + 2 × vertical inset; for example, a text advance of 23.4 with compact insets
// gives ceil(23.4) + 12 = 36.
TEST_P(TagChipSizeTest, InsetsTheTextAndCutsItOnlyAtTheMaximum) {
    const ChipSizeRow& row = GetParam();
    // The application font is the base for both the expected metrics and the painter, so both
    // measure in the same family.
    const QFont base = QApplication::font();
    const QFontMetricsF metrics(TextStyles::font(row.style, base));
    // Newlines become spaces before measuring because the painter shows the text on one line; the
    // copy keeps the row's text unchanged.
    const QString line = QString(row.chip.text).replace(u'\n', u' ');
    qreal textWidth = metrics.horizontalAdvance(line);
    // The cap applies only when a maximum is set, and a text narrower than the maximum keeps its
    // own width, as the "ShortUnderMaximumKeepsItsWidth" row checks.
    if (row.chip.maxTextWidth)
        textWidth = std::min(textWidth, *row.chip.maxTextWidth);

    const QSizeF size = TagChipPainter::size(row.chip, base);
    // Exact equality is sound because each side is a ceiled width plus whole-pixel insets.
    EXPECT_EQ(size.width(), std::ceil(textWidth) + 2 * row.horizontal);
    EXPECT_EQ(size.height(), std::ceil(metrics.height()) + 2 * row.vertical);
    const QString shown = TagChipPainter::shownText(row.chip, base);
    // U+2026 is the horizontal ellipsis; the shown text ends with it only when the text was cut.
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), row.elided);
    EXPECT_FALSE(shown.contains(u'\n'));
}

// Compact chips use caption2 with 6 × 2 insets and regular chips use caption with 9 × 4; the empty
// row still expects 0 + 12 wide and a full line height plus 4 high.
INSTANTIATE_TEST_SUITE_P(Rows, TagChipSizeTest,
                         ::testing::Values(ChipSizeRow{"Compact",
                                                       {QStringLiteral("work"), TagChip::Size::compact, {}},
                                                       TextStyles::Style::caption2,
                                                       6,
                                                       2,
                                                       false},
                                           ChipSizeRow{"Regular",
                                                       {QStringLiteral("work"), TagChip::Size::regular, {}},
                                                       TextStyles::Style::caption,
                                                       9,
                                                       4,
                                                       false},
                                           ChipSizeRow{"LongCutAtMaximum",
                                                       {longTag, TagChip::Size::compact, 110},
                                                       TextStyles::Style::caption2,
                                                       6,
                                                       2,
                                                       true},
                                           ChipSizeRow{"LongWithoutMaximumIsWhole",
                                                       {longTag, TagChip::Size::compact, {}},
                                                       TextStyles::Style::caption2,
                                                       6,
                                                       2,
                                                       false},
                                           ChipSizeRow{"ShortUnderMaximumKeepsItsWidth",
                                                       {QStringLiteral("a"), TagChip::Size::compact, 110},
                                                       TextStyles::Style::caption2,
                                                       6,
                                                       2,
                                                       false},
                                           ChipSizeRow{"EmptyKeepsInsets",
                                                       {QString(), TagChip::Size::compact, {}},
                                                       TextStyles::Style::caption2,
                                                       6,
                                                       2,
                                                       false},
                                           ChipSizeRow{"LineBreakShowsAsSpace",
                                                       {QStringLiteral("a\nb"), TagChip::Size::regular, {}},
                                                       TextStyles::Style::caption,
                                                       9,
                                                       4,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

/// A chip with counters for its two actions.
struct ChipFixture {
    // Incremented by the select callback, so a test can count how often a click selected the tag.
    int selected = 0;
    // Incremented by the remove callback.
    int removed = 0;
    // Members are initialised in declaration order, so the counters exist before the chip that
    // holds callbacks writing to them.
    RemovableTagChip chip;

    explicit ChipFixture(const QString& text)
        : chip(
              text, [this] { ++selected; }, [this] { ++removed; }) {
        // Sizing the chip to its hint lays out the two buttons at their natural geometry before
        // the tests read it; showing the chip lets it take clicks and be grabbed.
        chip.resize(chip.sizeHint());
        chip.show();
    }

    // Takes a point in chip coordinates and clicks the child under it, in that child's own
    // coordinates, as a real press would land; in the gap between the buttons there is no child,
    // so the chip itself receives the click.
    void clickAt(QPointF at) {
        QWidget* target = chip.childAt(at.toPoint());
        if (!target)
            target = &chip;
        const QPointF local = target->mapFrom(&chip, at);
        // toPoint rounds the mapped position to whole pixels for QTest.
        QTest::mouseClick(target, Qt::LeftButton, {}, local.toPoint());
    }
};

TEST(RemovableTagChipTest, EachPartRunsOnlyItsOwnAction) {
    ChipFixture f(QStringLiteral("billing"));
    const QRect text = f.chip.selectButton()->geometry();
    const QRect cross = f.chip.removeButton()->geometry();
    // text.right() < cross.left() − 1 leaves the pixel at text.right() + 1 outside both buttons,
    // which the "separator" row relies on.
    ASSERT_LT(text.right(), cross.left() - 1) << "a gap for the separator";

    struct Row {
        const char* name;
        QPointF at;
        int selected;
        int removed;
    };
    // Each row probes a button's centre or a point one pixel inside an edge; the last row clicks
    // the gap between the buttons, so neither action may run.
    const Row rows[] = {{"text middle", QPointF(text.center()), 1, 0},
                        {"text leading inset", QPointF(text.left() + 1, text.center().y()), 1, 0},
                        {"cross middle", QPointF(cross.center()), 0, 1},
                        {"cross trailing inset", QPointF(cross.right() - 1, cross.top() + 1), 0, 1},
                        {"separator", QPointF(text.right() + 1, text.center().y()), 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resetting both counters makes each row's expectation count only its own click.
        f.selected = f.removed = 0;
        f.clickAt(row.at);
        EXPECT_EQ(f.selected, row.selected);
        EXPECT_EQ(f.removed, row.removed);
    }
}

/// The colour of the cross's most opaque pixel in a grab of the chip.
QColor crossColour(RemovableTagChip& chip) {
    const QImage image = chip.grab().toImage();
    const QRect cross = chip.removeButton()->geometry();
    QColor strongest;
    // Starting below the lowest possible lightness means the first pixel always becomes the
    // candidate.
    int best = -1;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the inclusive
    // bounds.
    for (int y = cross.top(); y <= cross.bottom(); ++y)
        for (int x = cross.left(); x <= cross.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > best) {
                best = c.lightness();
                strongest = c;
            }
        }
    return strongest;
}

TEST(RemovableTagChipTest, OnlyTheCrossFollowsThePointer) {
    ChipFixture f(QStringLiteral("billing"));
    // A dark gray background with white window text makes a brighter cross stand out from the
    // surface it sits on.
    QPalette dark;
    dark.setColor(QPalette::Window, WindowPalette::gray21());
    dark.setColor(QPalette::WindowText, Qt::white);
    f.chip.setPalette(dark);
    // Without auto-fill, the grab would not paint the window colour behind the chip, and the
    // lightest-pixel search would measure against a different background.
    f.chip.setAutoFillBackground(true);
    // The colour of the cross with nothing hovered, used as the baseline for the two hover checks.
    const QColor resting = crossColour(f.chip);

    // The local, scene and global positions are all (2, 2); sending the event directly hovers the
    // select button without moving a real pointer.
    QEnterEvent enterText(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(f.chip.selectButton(), &enterText);
    EXPECT_FALSE(f.chip.isHovering());
    EXPECT_EQ(crossColour(f.chip), resting);

    QEnterEvent enterCross(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(f.chip.removeButton(), &enterCross);
    EXPECT_TRUE(f.chip.isHovering());
    const QColor hovered = crossColour(f.chip);
    // Lightness runs from 0 to 255, so hovering must brighten the cross by more than 40 of those
    // steps.
    EXPECT_GT(hovered.lightness(), resting.lightness() + 40) << "the primary colour, brighter than secondary";

    // The leave event must clear the hover and bring the cross back to exactly its resting colour.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.chip.removeButton(), &leave);
    EXPECT_FALSE(f.chip.isHovering());
    EXPECT_EQ(crossColour(f.chip), resting);
}

TEST(RemovableTagChipTest, CutsLongTextButNamesTheWholeTagEscaped) {
    // Appending a tag, an entity and a long name checks both the width cap and that the tooltips
    // escape the tag: parsed as HTML, they must still show "<b>&amp;" literally.
    const QString tag = longTag + QStringLiteral("<b>&amp;");
    ChipFixture f(tag);
    // The select button's width is bounded, so the long tag is cut instead of widening the chip.
    EXPECT_LE(f.chip.selectButton()->width(), 9 + 220 + 6);

    // A QTextDocument parses the tooltip as rich text; an unescaped "<b>" would disappear from
    // toPlainText(), and "&amp;" would turn into "&".
    QTextDocument tip;
    tip.setHtml(f.chip.selectButton()->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("Show messages tagged ") + tag);
    tip.setHtml(f.chip.removeButton()->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("Remove tag ") + tag);
    // Accessible names are plain strings, so they are compared to the raw tag without parsing.
    EXPECT_EQ(f.chip.selectButton()->accessibleName(), QStringLiteral("Filter by tag ") + tag);
    EXPECT_EQ(f.chip.removeButton()->accessibleName(), QStringLiteral("Remove tag ") + tag);
    // The remove button's "symbolName" property names the glyph it draws.
    EXPECT_EQ(f.chip.removeButton()->property("symbolName").toString(), QStringLiteral("xmark"));
}

} // namespace
} // namespace postlark

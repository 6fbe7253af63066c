// FlowLayoutTest.cpp - the wrapping arrangement and the widget layout built on it.
#include "widgets/FlowLayout.hpp"

#include <gtest/gtest.h>

#include <QWidget>

#include <limits>

namespace postlark {
namespace {

// An infinite width never forces a wrap, so every item lands on one line.
constexpr qreal open = std::numeric_limits<qreal>::infinity();

struct ArrangeRow {
    const char* name;
    qreal width;
    std::vector<QSizeF> sizes;
    std::vector<QPointF> positions;
    QSizeF size;
};

void PrintTo(const ArrangeRow& row, std::ostream* out) {
    *out << row.name;
}

class FlowArrangeTest : public ::testing::TestWithParam<ArrangeRow> {};

TEST_P(FlowArrangeTest, PlacesItemsAndReportsTheSize) {
    const ArrangeRow& row = GetParam();
    // From the rows, 4 is the gap between items on a line and 6 the gap between lines.
    // EndingExactlyAtTheWidthStays: 30 + 4 + 30 = 64 fits at width 64; a third item would end at
    // 98, so it wraps to y = 12 (tallest of line one) + 6 = 18, and the height is 18 + 8 = 26.
    const FlowLayout::Arrangement arrangement = FlowLayout::arrange(row.width, row.sizes, 4, 6);
    EXPECT_EQ(arrangement.positions, row.positions);
    EXPECT_EQ(arrangement.size, row.size);
}

// An item wider than the width is still placed at the line start, and the reported width is
// clamped to 50, not 80. In TallestItemSetsTheLineHeight, 10 + 4 + 10 + 4 + 30 = 58 > 40 wraps the
// third item to 20 + 6 = 26; the size is the widest line (30) by 26 + 7 = 33.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowArrangeTest,
    ::testing::Values(
        ArrangeRow{"NoItems", 100, {}, {}, QSizeF(0, 0)},
        ArrangeRow{"NoItemsOpenWidth", open, {}, {}, QSizeF(0, 0)},
        ArrangeRow{"OneTooWideStaysAndReportsTheWidth", 50, {{80, 10}}, {{0, 0}}, QSizeF(50, 10)},
        ArrangeRow{"EndingExactlyAtTheWidthStays",
                   64,
                   {{30, 10}, {30, 12}, {30, 8}},
                   {{0, 0}, {34, 0}, {0, 18}},
                   QSizeF(64, 26)},
        ArrangeRow{"OnePastTheWidthWraps", 63, {{30, 10}, {30, 10}}, {{0, 0}, {0, 16}}, QSizeF(30, 26)},
        ArrangeRow{"OpenWidthIsOneLine",
                   open,
                   {{30, 10}, {20, 14}, {10, 10}},
                   {{0, 0}, {34, 0}, {58, 0}},
                   QSizeF(68, 14)},
        ArrangeRow{"TallestItemSetsTheLineHeight",
                   40,
                   {{10, 5}, {10, 20}, {30, 7}},
                   {{0, 0}, {14, 0}, {0, 26}},
                   QSizeF(30, 33)},
        ArrangeRow{"WideItemAfterOthersGetsItsOwnLine",
                   50,
                   {{10, 10}, {80, 10}, {10, 10}},
                   {{0, 0}, {0, 16}, {0, 32}},
                   QSizeF(50, 42)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlowLayoutWidgetTest, PlacesChildrenAtTheirIdealSizesInsideTheMargins) {
    QWidget host;
    // Installs itself on host, with the same gaps of 4 and 6 as the arrangement rows.
    auto* layout = new FlowLayout(&host, 4, 6);
    layout->setContentsMargins(5, 7, 5, 7);
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget;
        child->setFixedSize(30, 10 + i);
        layout->addWidget(child);
        children.push_back(child);
    }

    EXPECT_TRUE(layout->hasHeightForWidth());
    // One unwrapped line: three widths of 30 plus two gaps of 4 plus margins of 5 + 5; height is
    // the tallest child, 12, plus margins of 7 + 7.
    EXPECT_EQ(layout->sizeHint(), QSize(30 * 3 + 8 + 10, 12 + 14));
    // At 74 the inner width is 64: children 0 and 1 fit (30 + 4 + 30), child 2 wraps. Height is 11
    // (tallest of line one) + 6 + 12 + 14 for the margins.
    EXPECT_EQ(layout->heightForWidth(64 + 10), 11 + 6 + 12 + 14) << "two lines at 64 inside the margins";

    // Children are placed at the rectangle's origin (20, 30) plus the left and top margins (5, 7),
    // which gives (25, 37).
    layout->setGeometry(QRect(20, 30, 64 + 10, 100));
    EXPECT_EQ(children[0]->geometry(), QRect(25, 37, 30, 10));
    EXPECT_EQ(children[1]->geometry(), QRect(25 + 34, 37, 30, 11)) << "offset by the rectangle's origin";
    EXPECT_EQ(children[2]->geometry(), QRect(25, 37 + 11 + 6, 30, 12));

    // Once child 1 is hidden, child 2 moves up into its slot at x = 5 + 30 + 4.
    children[1]->hide();
    layout->setGeometry(QRect(0, 0, 64 + 10, 100));
    EXPECT_EQ(children[2]->geometry().topLeft(), QPoint(5 + 34, 7)) << "hidden children take no place";
}

} // namespace
} // namespace postlark

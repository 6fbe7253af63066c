// BackingStoreReserveTest.cpp - the room a growing window's backing store is given ahead of the window.
#include "window/BackingStoreReserve.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace postlark {
namespace {

struct StepRow {
    const char* name;
    QSize window;
    qint64 reservedArea;
    std::optional<QSize> request;
    qint64 reservedAfter;
};

void PrintTo(const StepRow& row, std::ostream* out) {
    *out << row.name;
}

class BackingStoreStepTest : public ::testing::TestWithParam<StepRow> {};

TEST_P(BackingStoreStepTest, AsksForRoomOnlyWhenTheWindowOutgrowsIt) {
    const StepRow& row = GetParam();
    const BackingStoreReserve::Step step = BackingStoreReserve::step(row.window, row.reservedArea);
    EXPECT_EQ(step.request, row.request);
    EXPECT_EQ(step.reservedArea, row.reservedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BackingStoreStepTest,
    ::testing::Values(
        StepRow{"FirstShowReserves", QSize(960, 620), 0, QSize(960, 930), 892800},
        StepRow{"GrowingWithinTheRoomAsksNothing", QSize(1000, 640), 892800, std::nullopt, 892800},
        StepRow{"FillingTheRoomExactlyAsksNothing", QSize(960, 930), 892800, std::nullopt, 892800},
        StepRow{"OutgrowingTheRoomReservesAgain", QSize(1200, 760), 892800, QSize(1200, 1140), 1368000},
        StepRow{"ShrinkingAboveHalfKeepsTheRoom", QSize(800, 600), 892800, std::nullopt, 892800},
        StepRow{"ShrinkingToHalfLeavesTheWindowsSize", QSize(744, 600), 892800, std::nullopt, 446400},
        StepRow{"EmptyWindowChangesNothing", QSize(0, 0), 892800, std::nullopt, 892800}),
    [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

// A window dragged from its smallest size to 2,400 wide and back: after every step the store's
// segment must still fit the window with more than half of it in use (else the store replaces it at
// the next paint), and replacements must be few.
TEST(BackingStoreReserveTest, DragKeepsTheSegmentAcrossMostSteps) {
    std::vector<QSize> sizes;
    for (int width = 960; width <= 2400; width += 24)
        sizes.emplace_back(width, 620 + (width - 960) / 4);
    for (int width = 2376; width >= 960; width -= 24)
        sizes.emplace_back(width, 620 + (width - 960) / 4);

    qint64 reserved = 0;
    int replacements = 0;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const BackingStoreReserve::Step step = BackingStoreReserve::step(size, reserved);
        if (step.reservedArea != reserved)
            ++replacements;
        reserved = step.reservedArea;
        const qint64 area = qint64(size.width()) * size.height();
        EXPECT_LE(area, reserved);
        EXPECT_GT(2 * area, reserved);
    }
    EXPECT_LE(replacements, 6) << "of " << sizes.size() << " steps";
}

} // namespace
} // namespace postlark

// BackingStoreReserveTest.cpp - the room a growing window's backing store is given ahead of the window.
#include "window/BackingStoreReserve.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace postlark {
namespace {

/// The bench's display: 2,160,000 pixels.
const QSize screen(1800, 1200);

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
    const BackingStoreReserve::Step step = BackingStoreReserve::step(row.window, screen, row.reservedArea);
    EXPECT_EQ(step.request, row.request);
    EXPECT_EQ(step.reservedArea, row.reservedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BackingStoreStepTest,
    ::testing::Values(
        StepRow{"FirstShowReservesHalfAgain", QSize(960, 620), 0, QSize(960, 930), 892800},
        StepRow{"GrowingWithinTheRoomAsksNothing", QSize(1000, 640), 892800, std::nullopt, 892800},
        StepRow{"FillingTheRoomExactlyAsksNothing", QSize(960, 930), 892800, std::nullopt, 892800},
        StepRow{"OutgrowingTheRoomReservesAgain", QSize(1200, 760), 892800, QSize(1200, 1140), 1368000},
        StepRow{"OverHalfTheScreenReservesTheScreen", QSize(1704, 806), 1368000, QSize(1704, 1267), 2158968},
        StepRow{"ShrinkingAboveHalfKeepsTheRoom", QSize(1200, 901), 2160000, std::nullopt, 2160000},
        StepRow{"ShrinkingToHalfReservesAgain", QSize(1200, 900), 2160000, QSize(1200, 1350), 1620000},
        StepRow{"LargerThanTheScreenGetsHalfAgain", QSize(2400, 980), 2160000, QSize(2400, 1470), 3528000},
        StepRow{"EmptyWindowChangesNothing", QSize(0, 0), 892800, std::nullopt, 892800}),
    [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

// A window dragged from its smallest size to the width of its screen and back: after every step the
// store's segment must still fit the window with more than half of it in use (else the store replaces
// it at the next paint), and replacements must be few.
TEST(BackingStoreReserveTest, DragWithinTheScreenKeepsTheSegmentAcrossMostSteps) {
    struct Drag {
        QSize screen;
        int replacements;
    };
    for (const Drag& drag : {Drag{screen, 5}, Drag{QSize(2560, 1440), 8}}) {
        std::vector<QSize> sizes;
        for (int width = 960; width <= drag.screen.width(); width += 24)
            sizes.emplace_back(width, 620 + (width - 960) / 4);
        for (int width = sizes.back().width() - 24; width >= 960; width -= 24)
            sizes.emplace_back(width, 620 + (width - 960) / 4);

        qint64 reserved = 0;
        int replacements = 0;
        for (const QSize& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " on "
                                            << drag.screen.width() << "x" << drag.screen.height());
            const BackingStoreReserve::Step step = BackingStoreReserve::step(size, drag.screen, reserved);
            if (step.request)
                ++replacements;
            reserved = step.reservedArea;
            const qint64 area = qint64(size.width()) * size.height();
            EXPECT_LE(area, reserved);
            EXPECT_GT(2 * area, reserved);
            EXPECT_LE(reserved, qint64(drag.screen.width()) * drag.screen.height());
        }
        EXPECT_LE(replacements, drag.replacements) << "of " << sizes.size() << " steps";
    }
}

} // namespace
} // namespace postlark

// RelativeDateTest.cpp - relative dates in the largest calendar unit, short numeric style.
#include "text/RelativeDate.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// One row: instance name, offset in seconds from the fixed now, and the expected text.
struct RelativeRow {
    const char* name;
    double secondsFromNow;
    const char* text;
};

void PrintTo(const RelativeRow& row, std::ostream* out) {
    *out << row.name;
}

class RelativeDateTest : public ::testing::TestWithParam<RelativeRow> {};

// 2024-03-15 12:00:00 UTC, a Friday in the middle of a month.
constexpr double now = 1710504000;
// Seconds per unit, used to build the offsets in the rows.
constexpr double minute = 60, hour = 3600, day = 86400;

// Both times are passed in, so no row depends on the clock. The static formatter is built once and
// shared by every row.
TEST_P(RelativeDateTest, UsesTheLargestNonZeroUnit) {
    static const RelativeDate formatter("en_US", "UTC");
    EXPECT_EQ(formatter.format(now + GetParam().secondsFromNow, now), GetParam().text);
}

// Only the largest unit appears, and it is cut down, not rounded: -90 seconds gives "1 min." and 5
// h 59 min gives "5 hr.". Ten days gives "1 wk.". Any time after now, even three hours ahead,
// reads as "0 sec. ago".
INSTANTIATE_TEST_SUITE_P(Rows, RelativeDateTest,
                         ::testing::Values(RelativeRow{"Now", 0, "0 sec. ago"},
                                           RelativeRow{"HalfSecondAgo", -0.5, "0 sec. ago"},
                                           RelativeRow{"SecondsAgo", -30, "30 sec. ago"},
                                           RelativeRow{"MinuteAndAHalfAgo", -90, "1 min. ago"},
                                           RelativeRow{"HoursAgo", -(5 * hour + 59 * minute), "5 hr. ago"},
                                           RelativeRow{"Yesterday", -day, "1 day ago"},
                                           RelativeRow{"TenDaysAgoIsAWeek", -10 * day, "1 wk. ago"},
                                           RelativeRow{"MonthsAgo", -70 * day, "2 mo. ago"},
                                           RelativeRow{"YearsAgo", -800 * day, "2 yr. ago"},
                                           // A capture after "now" (a now taken just before it)
                                           // never reads as coming.
                                           RelativeRow{"HalfSecondAhead", 0.5, "0 sec. ago"},
                                           RelativeRow{"HoursAhead", 3 * hour, "0 sec. ago"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In Berlin both moments read 12:00 on the wall clock a date apart, one in CET and one in CEST. In
// UTC they read 11:00 and 10:00, so less than a whole day lies between them.
TEST(RelativeDateZoneTest, DaysAreCalendarDaysOfTheZone) {
    // 23 hours before 2024-03-31 12:00 in Berlin crosses the spring-forward night: one calendar day.
    const RelativeDate berlin("en_US", "Europe/Berlin");
    const double noonAfterChange = 1711882800; // 2024-03-31 12:00 CEST
    EXPECT_EQ(berlin.format(noonAfterChange - 23 * hour, noonAfterChange), "1 day ago");
    EXPECT_EQ(RelativeDate("en_US", "UTC").format(noonAfterChange - 23 * hour, noonAfterChange),
              "23 hr. ago");
}

TEST(RelativeDateLocaleTest, WordingComesFromTheLocale) {
    // The same offset gives German wording when the locale is German.
    EXPECT_EQ(RelativeDate("de_DE", "UTC").format(now - 2 * day, now), "vor 2 Tagen");
    // shared() gives the same object on every call, and it formats without any locale or zone from
    // the test.
    EXPECT_EQ(&RelativeDate::shared(), &RelativeDate::shared());
    EXPECT_FALSE(RelativeDate::shared().format(now - 60, now).empty());
}

} // namespace
} // namespace postlark

// MediumDateTimeTest.cpp - medium-style date and time text.
#include "text/MediumDateTime.hpp"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <memory>

namespace postlark {
namespace {

TEST(MediumDateTime, GivesMediumDateAndTimeInTheLocaleAndZone) {
    const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    const std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    const double moment = 1'797'129'891; // 2026-12-13 02:44:51 UTC
    // ICU puts a narrow no-break space before AM and PM.
    EXPECT_EQ(MediumDateTime(icu::Locale("en_US"), *utc).format(moment), "Dec 13, 2026, 2:44:51\u202FAM");
    EXPECT_EQ(MediumDateTime(icu::Locale("de_DE"), *berlin).format(moment), "13.12.2026, 03:44:51");
    EXPECT_FALSE(MediumDateTime::shared().format(moment).empty());
}

} // namespace
} // namespace postlark

// ByteCountFormatterTest.cpp - decimal file sizes up to GB with locale digits.
#include "text/ByteCountFormatter.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace postlark {
namespace {

struct ByteCountRow {
    const char* name;
    std::int64_t bytes;
    const char* english;
};

void PrintTo(const ByteCountRow& row, std::ostream* out) {
    *out << row.name << " (" << row.bytes << ")";
}

class ByteCountFormatterTest : public ::testing::TestWithParam<ByteCountRow> {};

// Every row goes through format() of one en_US formatter and is compared with its `english` text.
TEST_P(ByteCountFormatterTest, FormatsInTheLargestUnitUpToGB) {
    // A function-local static, so the formatter is built on the first row and reused by every
    // later row of the suite.
    static const ByteCountFormatter english("en_US");
    EXPECT_EQ(english.format(GetParam().bytes), GetParam().english);
}

// A decimal gigabyte, 10^9 bytes. 5'000 * GB is 5 × 10^12, which still fits easily in
// std::int64_t.
constexpr std::int64_t GB = 1'000'000'000;

// The rows cover edges between units. 999'999 bytes is 999.999 KB, which rounds to 1000 KB and so
// must come out as "1 MB". 2'345'678'901 is 2.345678901 GB, which two decimals round to "2.35 GB".
// The lambda names each generated test after its row's `name`, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, ByteCountFormatterTest,
                         ::testing::Values(ByteCountRow{"Zero", 0, "Zero bytes"},
                                           ByteCountRow{"One", 1, "1 byte"},
                                           ByteCountRow{"MostBytes", 999, "999 bytes"},
                                           ByteCountRow{"OneKB", 1'000, "1 KB"},
                                           ByteCountRow{"KBHasNoDecimals", 1'499, "1 KB"},
                                           ByteCountRow{"KBRoundsHalfUp", 1'500, "2 KB"},
                                           ByteCountRow{"RoundingUpToNextUnit", 999'999, "1 MB"},
                                           ByteCountRow{"MBHasOneDecimal", 1'500'000, "1.5 MB"},
                                           ByteCountRow{"MBDropsTrailingZero", 2'000'000, "2 MB"},
                                           ByteCountRow{"GBHasTwoDecimals", 2'345'678'901, "2.35 GB"},
                                           ByteCountRow{"FiveGB", 5 * GB, "5 GB"},
                                           ByteCountRow{"NoUnitAboveGB", 5'000 * GB, "5,000 GB"}),
                         [](const auto& info) { return std::string(info.param.name); });

// de_DE swaps the decimal and grouping marks of en_US, and ar_EG writes the digits in the locale's
// own digit set while "bytes" stays as it is.
TEST(ByteCountFormatterLocaleTest, DigitsAndSeparatorsComeFromTheLocale) {
    EXPECT_EQ(ByteCountFormatter("de_DE").format(1'500'000), "1,5 MB");
    EXPECT_EQ(ByteCountFormatter("de_DE").format(5'000 * GB), "5.000 GB");
    EXPECT_EQ(ByteCountFormatter("ar_EG").format(999), "\u0669\u0669\u0669 bytes");
    // shared() hands back the same object on every call.
    EXPECT_EQ(&ByteCountFormatter::shared(), &ByteCountFormatter::shared());
}

} // namespace
} // namespace postlark

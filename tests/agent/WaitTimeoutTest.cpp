// WaitTimeoutTest.cpp - reading and bounding the seconds of a wait.
#include "agent/WaitTimeout.hpp"

#include "agent/JSONValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace postlark {
namespace {

// seconds is the value after parsing and clamping, and written is its exact JSON encoding.
struct TimeoutCase {
    const char* name;
    std::string text;
    double seconds; // what a wait then runs with
    const char* written;
};

void PrintTo(const TimeoutCase& row, std::ostream* os) {
    *os << row.name << " \"" << row.text << "\"";
}

class WaitTimeoutReading : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(WaitTimeoutReading, GivesTheEffectiveSeconds) {
    const auto& row = GetParam();
    // Text that fails to parse leaves this default in place. The rows show it is 30.
    double seconds = WaitTimeout::defaultSeconds;
    if (auto parsed = WaitTimeout::parseText(row.text))
        seconds = WaitTimeout::clamped(*parsed);
    EXPECT_EQ(seconds, row.seconds);
    // Rules out -0, so "-0" ends as 0 and encodes as "0", not "-0".
    EXPECT_FALSE(std::signbit(seconds));
    EXPECT_EQ(JSONValue(seconds).encoded(), row.written);
}

// The rows show that the whole text must be a number, with no blanks, trailing letters, embedded
// NUL or comma. A plus sign, hexadecimal and hexadecimal exponents are accepted. Values are
// bounded to 0 through 300, so 1000 gives 300 and an underflow gives 0. Infinities, NaN and
// overflow are refused at parsing and fall back to 30.
INSTANTIATE_TEST_SUITE_P(
    Rows, WaitTimeoutReading,
    ::testing::Values(
        TimeoutCase{"Negative", "-5", 0, "0"}, TimeoutCase{"NegativeZero", "-0", 0, "0"},
        TimeoutCase{"AboveBound", "1000", 300, "300"}, TimeoutCase{"Fraction", "2.5", 2.5, "2.5"},
        TimeoutCase{"Hexadecimal", "0x10", 16, "16"}, TimeoutCase{"HexadecimalExponent", "0x1p4", 16, "16"},
        TimeoutCase{"PlusSign", "+7", 7, "7"}, TimeoutCase{"Underflow", "1e-999", 0, "0"},
        TimeoutCase{"Exponent", "2e1", 20, "20"}, TimeoutCase{"Word", "abc", 30, "30"},
        TimeoutCase{"Infinity", "inf", 30, "30"}, TimeoutCase{"InfinityWord", "-Infinity", 30, "30"},
        TimeoutCase{"NaN", "nan", 30, "30"}, TimeoutCase{"Overflow", "1e999", 30, "30"},
        TimeoutCase{"Empty", "", 30, "30"}, TimeoutCase{"LeadingSpace", " 5", 30, "30"},
        TimeoutCase{"LeadingTab", "\t5", 30, "30"}, TimeoutCase{"TrailingSpace", "5 ", 30, "30"},
        TimeoutCase{"BareHexPrefix", "0x", 30, "30"}, TimeoutCase{"TrailingLetter", "5s", 30, "30"},
        TimeoutCase{"EmbeddedNUL",
                    std::string("5\0"
                                "0",
                                3),
                    30, "30"},
        TimeoutCase{"Comma", "2,5", 30, "30"}),
    [](const auto& info) { return std::string(info.param.name); });

// clamped itself handles the values parseText refuses: NaN and negative infinity become 0,
// positive infinity becomes 300.
TEST(WaitTimeoutClamp, BoundsEveryDouble) {
    EXPECT_EQ(WaitTimeout::clamped(NAN), 0);
    EXPECT_EQ(WaitTimeout::clamped(-INFINITY), 0);
    EXPECT_EQ(WaitTimeout::clamped(INFINITY), 300);
    // A value inside the bound is kept exactly, not rounded.
    EXPECT_EQ(WaitTimeout::clamped(299.99), 299.99);
}

} // namespace
} // namespace postlark

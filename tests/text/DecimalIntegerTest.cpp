// DecimalIntegerTest.cpp - strict signed decimal text, as query items and tool arguments give it.
#include "text/DecimalInteger.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace postlark {
namespace {

// `value` is nullopt for text the parser must reject.
struct LimitCase {
    std::string text;
    std::optional<std::int64_t> value;
};
// Quotes the text so an empty input or one with a leading space is visible in the test name
// output.
void PrintTo(const LimitCase& row, std::ostream* os) {
    *os << '"' << row.text << '"';
}

class LimitReading : public testing::TestWithParam<LimitCase> {};
TEST_P(LimitReading, ReadsSignedDecimalDigitsOnly) {
    EXPECT_EQ(DecimalInteger::parse(GetParam().text), GetParam().value);
}
// The rows accept an explicit + or - sign and reject a blank, a bare sign or a leading space. Both
// int64 bounds must be read, including INT64_MIN, whose magnitude is one above INT64_MAX. One past
// INT64_MAX must be refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(Limits, LimitReading,
                         testing::Values(LimitCase{"0", 0}, LimitCase{"-0", 0}, LimitCase{"+2", 2},
                                         LimitCase{"-1", -1}, LimitCase{"abc", std::nullopt},
                                         LimitCase{" 2", std::nullopt}, LimitCase{"", std::nullopt},
                                         LimitCase{"+", std::nullopt},
                                         LimitCase{"9223372036854775807", INT64_MAX},
                                         LimitCase{"-9223372036854775808", INT64_MIN},
                                         LimitCase{"9223372036854775808", std::nullopt}));

} // namespace
} // namespace postlark

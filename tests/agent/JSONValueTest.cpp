// JSONValueTest.cpp - reading, writing, coercions and equality of the agent's JSON values.
#include "agent/JSONValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// These limits mark where integers stop reading as the integer kind and start reading as plain
// numbers.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// NaN compares unequal even to itself, which the equality rows depend on.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The kind is printed as its enum number, and an empty optional as "refused", so a failure shows
// both the kind and the text.
std::string describe(const std::optional<JSONValue>& value) {
    if (!value)
        return "refused";
    return "kind " + std::to_string(static_cast<int>(value->kind())) + " " + value->encoded();
}

// Reading: the text, and the value it must read as (kind included), or nothing when refused.
struct ReadCase {
    std::string name;
    std::string text;
    // nullopt means the read must refuse the text.
    std::optional<JSONValue> expected;
};

void PrintTo(const ReadCase& row, std::ostream* os) {
    *os << row.name << ": " << row.text.substr(0, 60);
}

class JSONValueRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JSONValueRead, ReadsAsTheExpectedKindAndValue) {
    const auto& row = GetParam();
    auto value = JSONValue::read(row.text);
    // ASSERT stops the test when one side has a value and the other doesn't, so the lines below
    // never dereference an empty optional.
    ASSERT_EQ(value.has_value(), row.expected.has_value()) << describe(value);
    if (!value)
        return;
    // The kind is compared on its own first, so a kind mismatch shows as its own failure before
    // the value comparison.
    EXPECT_EQ(value->kind(), row.expected->kind()) << describe(value);
    EXPECT_TRUE(*value == *row.expected) << describe(value) << " vs " << describe(row.expected);
}

// Builds depth openers followed by depth closers. A depth of 0 gives an empty string.
std::string nested(std::size_t depth, std::string open, std::string close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Starts with one empty array and wraps it depth−1 times, so arrayNestedIn(512) has 512 levels and
// matches nested(512, "[", "]").
JSONValue arrayNestedIn(std::size_t depth) {
    JSONValue value(JSONValue::Array{});
    for (std::size_t i = 1; i < depth; ++i)
        value = JSONValue(JSONValue::Array{value});
    return value;
}

// Numbers without a fractional value read as the integer kind (3.0, 1e2 and -0.0 all do), and
// fractions read as numbers. Integers fill the whole int64 range, and 2^63 and above fall back to
// numbers. 1e400 overflows a double and is refused. Nesting is limited to 512 levels for arrays
// and objects alike. For ObjectNesting513, the 513 five-character `{"a":` openers end at offset
// 2565, where "1" is inserted so that only the depth is wrong. The 10 MiB row (10485760 brackets)
// exceeds the same limit.
INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueRead,
    ::testing::Values(
        ReadCase{"MixedObject", R"({"a":3.0,"b":true,"c":1})",
                 JSONValue::object({{"a", 3}, {"b", true}, {"c", 1}})},
        ReadCase{"FloatWithoutFraction", "3.0", JSONValue(3)},
        ReadCase{"ExponentInteger", "1e2", JSONValue(100)},
        ReadCase{"NegativeZeroFloat", "-0.0", JSONValue(0)},
        ReadCase{"NegativeZeroInteger", "-0", JSONValue(0)}, ReadCase{"Fraction", "3.5", JSONValue(3.5)},
        ReadCase{"LargeExponent", "1e300", JSONValue(1e300)},
        ReadCase{"Int64Max", "9223372036854775807", JSONValue(int64Max)},
        ReadCase{"Int64MaxPlusOne", "9223372036854775808", JSONValue(9223372036854775808.0)},
        ReadCase{"UnsignedMax", "18446744073709551615", JSONValue(18446744073709551615.0)},
        ReadCase{"Int64Min", "-9223372036854775808", JSONValue(int64Min)},
        ReadCase{"TwoTo63AsFloat", "9223372036854775808.0", JSONValue(9223372036854775808.0)},
        ReadCase{"OverflowingNumber", "1e400", std::nullopt},
        ReadCase{"LoneString", R"("x")", JSONValue("x")}, ReadCase{"LoneNull", "null", JSONValue()},
        ReadCase{"RepeatedKeyLaterWins", R"({"a":1,"a":2})", JSONValue::object({{"a", 2}})},
        ReadCase{"Empty", "", std::nullopt}, ReadCase{"SpacesOnly", "   ", std::nullopt},
        ReadCase{"TrailingText", "{} x", std::nullopt},
        ReadCase{"InvalidUTF8InString", "\"a\xFF\"", std::nullopt},
        ReadCase{"Nesting512", nested(512, "[", "]"), arrayNestedIn(512)},
        ReadCase{"Nesting513", nested(513, "[", "]"), std::nullopt},
        ReadCase{"ObjectNesting513", nested(513, R"({"a":)", "}").replace(513 * 5, 0, "1"), std::nullopt},
        ReadCase{"TenMegabytesOfOpenBrackets", std::string(10 * 1024 * 1024, '['), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Writing: the value and its exact text.
struct WriteCase {
    std::string name;
    JSONValue value;
    std::string text;
};

void PrintTo(const WriteCase& row, std::ostream* os) {
    *os << row.name << ": " << row.text;
}

class JSONValueWrite : public ::testing::TestWithParam<WriteCase> {};

// Both writers must give the same compact text for every row.
TEST_P(JSONValueWrite, WritesCompactText) {
    const auto& row = GetParam();
    EXPECT_EQ(row.value.encoded(), row.text);
    EXPECT_EQ(row.value.text(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueWrite,
    ::testing::Values(
        WriteCase{"SortedMembersUnescapedSlash",
                  JSONValue::object({{"b", 2}, {"a", JSONValue(JSONValue::Array{true, nullptr, "x/y"})}}),
                  R"({"a":[true,null,"x/y"],"b":2})"},
        WriteCase{"KeysInByteOrder", JSONValue::object({{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"a", 4}}),
                  "{\"B\":3,\"a\":4,\"b\":1,\"\xC3\xA9\":2}"},
        WriteCase{"LoneString", JSONValue("x"), R"("x")"}, WriteCase{"LoneNull", JSONValue(), "null"},
        WriteCase{"IntegralDouble", JSONValue(30.0), "30"},
        WriteCase{"NegativeZeroDouble", JSONValue(-0.0), "0"},
        WriteCase{"FractionDouble", JSONValue(2.5), "2.5"},
        WriteCase{"HugeDouble", JSONValue(1e300), "1e+300"},
        WriteCase{"ShortestRoundTrip", JSONValue(50.0 / 3.0), "16.666666666666668"},
        WriteCase{"Int64Min", JSONValue(int64Min), "-9223372036854775808"},
        WriteCase{"NonFiniteInPlace", JSONValue(JSONValue::Array{nan, infinity, 1}), "[null,null,1]"},
        WriteCase{"RawUTF8AndEscapes", JSONValue("caf\xC3\xA9 \"q\" \\ \n\t\x01"),
                  "\"caf\xC3\xA9 \\\"q\\\" \\\\ \\n\\t\\u0001\""},
        WriteCase{"InvalidUTF8Replaced",
                  JSONValue(std::string("a\xFF"
                                        "b")),
                  "\"a\xEF\xBF\xBD"
                  "b\""},
        WriteCase{
            "EmptyContainers",
            JSONValue::object({{"a", JSONValue(JSONValue::Array{})}, {"o", JSONValue(JSONValue::Object{})}}),
            R"({"a":[],"o":{}})"}),
    [](const auto& info) { return info.param.name; });

// Numbers are truncated toward zero: 7.99 gives 7 and -2.9 gives -2. A string must be an optional
// single sign followed by digits, with no spaces or fraction, and it must fit in int64. -2^63 as a
// double fits, but 2^63 does not. Booleans, null, NaN and infinities give nothing.
TEST(JSONValueTest, IntValueCoercesIntegersNumbersAndDigitStrings) {
    struct Row {
        std::string name;
        JSONValue value;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Row> rows{
        {"integer", JSONValue(5), 5},
        {"number truncated", JSONValue(7.99), 7},
        {"negative number truncated toward zero", JSONValue(-2.9), -2},
        {"plus sign", JSONValue("+5"), 5},
        {"minus zero", JSONValue("-0"), 0},
        {"smallest integer text", JSONValue("-9223372036854775808"), int64Min},
        {"leading space", JSONValue(" 5"), std::nullopt},
        {"fraction text", JSONValue("5.0"), std::nullopt},
        {"empty text", JSONValue(""), std::nullopt},
        {"lone plus", JSONValue("+"), std::nullopt},
        {"two signs", JSONValue("+-5"), std::nullopt},
        {"one past the largest integer", JSONValue("9223372036854775808"), std::nullopt},
        {"boolean", JSONValue(true), std::nullopt},
        {"null", JSONValue(), std::nullopt},
        {"number 2^63", JSONValue(9223372036854775808.0), std::nullopt},
        {"number -2^63", JSONValue(-9223372036854775808.0), int64Min},
        {"NaN", JSONValue(nan), std::nullopt},
        {"infinity", JSONValue(-infinity), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.intValue(), row.expected);
    }
}

// Words are matched without regard to case, so "YES" and "No" both count, as do "1" and "0". "y",
// a leading space and the integer 1 give nothing.
TEST(JSONValueTest, BoolValueCoercesBooleansAndWords) {
    struct Row {
        std::string name;
        JSONValue value;
        std::optional<bool> expected;
    };
    const std::vector<Row> rows{
        {"true", JSONValue(true), true},
        {"false", JSONValue(false), false},
        {"YES", JSONValue("YES"), true},
        {"No", JSONValue("No"), false},
        {"1", JSONValue("1"), true},
        {"0", JSONValue("0"), false},
        {"y", JSONValue("y"), std::nullopt},
        {"leading space", JSONValue(" true"), std::nullopt},
        {"integer 1", JSONValue(1), std::nullopt},
        {"null", JSONValue(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.boolValue(), row.expected);
    }
}

// Each pair is compared in both directions so that equality is seen to be symmetric. Member order
// is ignored, but element order matters. Integer 1 and number 1.0 differ because their kinds
// differ. Canonically equivalent strings are equal. 0.0 equals -0.0, and NaN equals nothing, not
// even itself.
TEST(JSONValueTest, EqualityFollowsKindsAndCanonicalEquivalence) {
    struct Row {
        std::string name;
        JSONValue a;
        JSONValue b;
        bool equal;
    };
    const std::vector<Row> rows{
        {"member order", *JSONValue::read(R"({"a":1,"b":[2]})"), *JSONValue::read(R"({"b":[2],"a":1})"),
         true},
        {"element order", *JSONValue::read("[1,2]"), *JSONValue::read("[2,1]"), false},
        {"integer vs number", JSONValue(1), JSONValue(1.0), false},
        {"empty objects", JSONValue(JSONValue::Object{}), JSONValue(JSONValue::Object{}), true},
        {"object vs array", JSONValue(JSONValue::Object{}), JSONValue(JSONValue::Array{}), false},
        {"extra member", *JSONValue::read(R"({"a":1})"), *JSONValue::read(R"({"a":1,"b":2})"), false},
        {"composed vs decomposed", JSONValue("caf\xC3\xA9"), JSONValue("cafe\xCC\x81"), true},
        {"different strings", JSONValue("a"), JSONValue("b"), false},
        {"zero and negative zero", JSONValue(0.0), JSONValue(-0.0), true},
        {"NaN", JSONValue(nan), JSONValue(nan), false},
        {"nulls", JSONValue(), JSONValue(nullptr), true},
        {"booleans", JSONValue(true), JSONValue(false), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.b == row.a, row.equal);
    }
}

// member returns a pointer: null for a missing name and for any non-object (an array has no member
// "0"). A present member that holds null gives a non-null pointer to a null value.
TEST(JSONValueTest, MemberOnlyOfObjects) {
    auto object = *JSONValue::read(R"({"a":null})");
    ASSERT_NE(object.member("a"), nullptr);
    EXPECT_TRUE(object.member("a")->isNull());
    EXPECT_EQ(object.member("b"), nullptr);
    EXPECT_EQ(JSONValue(JSONValue::Object{}).member("a"), nullptr);
    EXPECT_EQ(JSONValue::strings({"a"}).member("0"), nullptr);
}

TEST(JSONValueTest, CopiesAreIndependent) {
    // Appending to the copy through asArray must leave the original's two elements untouched, so
    // the copy owns its own array.
    auto original = JSONValue::strings({"a", "b"});
    auto copy = original;
    copy.asArray()->push_back("c");
    EXPECT_EQ(original.encoded(), R"(["a","b"])");
    EXPECT_EQ(copy.encoded(), R"(["a","b","c"])");
}

} // namespace
} // namespace postlark

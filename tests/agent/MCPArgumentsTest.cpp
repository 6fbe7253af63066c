// MCPArgumentsTest.cpp - the lenient readers of a tool call's arguments.
#include "agent/MCPArguments.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

/// What the reader for `key` makes of the arguments, as text: the budgets, "start" and
/// "timeout_seconds" as their effective value, flags as true, false or absent.
std::string reading(const JSONValue& arguments, const std::string& key) {
    // The "limit" key reads through budget with a default of 25 and an upper bound of 200. The
    // rows expect 25 for an absent, zero or negative value and 200 for anything larger: 1000 reads
    // as 200, and -5 reads as 25.
    if (key == "limit")
        return std::to_string(MCPArguments(arguments).budget(key, 25, 200));
    // This is the same budget reader with a default of 2000 and a bound of 200000. The rows for
    // this key check only the upper clamp, so 300000 and 1e300 both read as 200000.
    if (key == "max_body_chars")
        return std::to_string(MCPArguments(arguments).budget(key, 2000, 200000));
    // This key uses a default of 65536 and a bound of 1048576. The BytesNull row shows that a null
    // member reads as the default rather than as zero.
    if (key == "max_bytes")
        return std::to_string(MCPArguments(arguments).budget(key, 65536, 1048576));
    // start takes no default or bound. The rows expect 0 for negative numbers, non-numeric text
    // and text beyond 64 bits. They expect the largest signed 64-bit value for the number 1e300.
    if (key == "start")
        return std::to_string(MCPArguments(arguments).start());
    // The timeout value is encoded as JSON text, so a fraction survives ("2.5") while whole values
    // print without a decimal point ("30", "300", "0").
    if (key == "timeout_seconds")
        return JSONValue(MCPArguments(arguments).timeout()).encoded();
    // Every other key is read as a flag. The empty optional, printed "absent", is kept apart from
    // an explicit false so that the rows can tell an unreadable value from a "no".
    auto flag = MCPArguments(arguments).flag(key);
    return flag ? (*flag ? "true" : "false") : "absent";
}

// Each row holds a case name that also becomes the gtest test name, the arguments as JSON text,
// the key passed to reading, and the exact text that reading must return.
struct ReaderCase {
    std::string name;
    std::string arguments;
    std::string key;
    std::string reads;
};

// gtest prints a parameter with this overload when a case fails, so the failure shows the name,
// key and arguments instead of raw object bytes.
void PrintTo(const ReaderCase& row, std::ostream* os) {
    *os << row.name << ": " << row.key << " of " << row.arguments;
}

class ArgumentReaders : public ::testing::TestWithParam<ReaderCase> {};

// The arguments text must parse before the reader runs. Rows whose whole arguments are an array, a
// string or null are valid JSON, and they check that arguments which are not an object yield every
// default.
TEST_P(ArgumentReaders, ReadLeniently) {
    auto arguments = JSONValue::read(GetParam().arguments);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(reading(*arguments, GetParam().key), GetParam().reads);
}

// The rows fix the parsing rules. Number text may carry a leading plus but no blanks, 10.9 reads
// as 10, and booleans never count as numbers. Flags take booleans or the texts yes/no/1 in any
// case, but not the number 1 or untrimmed text. A timeout given as text also accepts "0x10" as 16,
// and falls back to 30 for "inf", "1e999", blanks or empty text.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArgumentReaders,
    ::testing::Values(
        ReaderCase{"LimitAbsent", "{}", "limit", "25"},
        ReaderCase{"LimitZero", R"({"limit":0})", "limit", "25"},
        ReaderCase{"LimitNegative", R"({"limit":-5})", "limit", "25"},
        ReaderCase{"LimitAboveBound", R"({"limit":1000})", "limit", "200"},
        ReaderCase{"LimitDecimalString", R"({"limit":"10"})", "limit", "10"},
        ReaderCase{"LimitSignedString", R"({"limit":"+7"})", "limit", "7"},
        ReaderCase{"LimitStringWithSpace", R"({"limit":" 10"})", "limit", "25"},
        ReaderCase{"LimitFraction", R"({"limit":10.9})", "limit", "10"},
        ReaderCase{"LimitBoolean", R"({"limit":true})", "limit", "25"},
        ReaderCase{"LimitHugeNumber", R"({"limit":1e300})", "limit", "200"},
        ReaderCase{"LimitHugeNegativeNumber", R"({"limit":-1e300})", "limit", "25"},
        ReaderCase{"LimitJustBeyond64Bits", R"({"limit":9223372036854775808.0})", "limit", "200"},
        ReaderCase{"LimitStringBeyond64Bits", R"({"limit":"99999999999999999999"})", "limit", "25"},
        ReaderCase{"LimitInArrayArguments", R"([{"limit":10}])", "limit", "25"},
        ReaderCase{"LimitInStringArguments", R"("limit")", "limit", "25"},
        ReaderCase{"LimitInNullArguments", "null", "limit", "25"},
        ReaderCase{"StartNegative", R"({"start":-3})", "start", "0"},
        ReaderCase{"StartText", R"({"start":"abc"})", "start", "0"},
        ReaderCase{"StartLarge", R"({"start":"9223372036854775807"})", "start", "9223372036854775807"},
        ReaderCase{"StartHugeNumber", R"({"start":1e300})", "start", "9223372036854775807"},
        ReaderCase{"StartHugeNegativeNumber", R"({"start":-1e300})", "start", "0"},
        ReaderCase{"StartStringBeyond64Bits", R"({"start":"99999999999999999999"})", "start", "0"},
        ReaderCase{"BodyCharsAboveBound", R"({"max_body_chars":300000})", "max_body_chars", "200000"},
        ReaderCase{"BodyCharsHugeNumber", R"({"max_body_chars":1e300})", "max_body_chars", "200000"},
        ReaderCase{"BytesHugeNumber", R"({"max_bytes":1e300})", "max_bytes", "1048576"},
        ReaderCase{"BytesNull", R"({"max_bytes":null})", "max_bytes", "65536"},
        ReaderCase{"FlagYesMixedCase", R"({"unread_only":"YeS"})", "unread_only", "true"},
        ReaderCase{"FlagOne", R"({"unread_only":"1"})", "unread_only", "true"},
        ReaderCase{"FlagNoMixedCase", R"({"unread_only":"nO"})", "unread_only", "false"},
        ReaderCase{"FlagFalse", R"({"unread_only":false})", "unread_only", "false"},
        ReaderCase{"FlagNumberOne", R"({"unread_only":1})", "unread_only", "absent"},
        ReaderCase{"FlagUntrimmedText", R"({"unread_only":" yes"})", "unread_only", "absent"},
        ReaderCase{"FlagInArrayArguments", R"([true])", "unread_only", "absent"},
        ReaderCase{"ExistingNumberZero", R"({"include_existing":0})", "include_existing", "absent"},
        ReaderCase{"ExistingNo", R"({"include_existing":"No"})", "include_existing", "false"},
        ReaderCase{"ExistingBlankNo", R"({"include_existing":" no"})", "include_existing", "absent"},
        ReaderCase{"TimeoutAbsent", "{}", "timeout_seconds", "30"},
        ReaderCase{"TimeoutNegative", R"({"timeout_seconds":-5})", "timeout_seconds", "0"},
        ReaderCase{"TimeoutAboveBound", R"({"timeout_seconds":1000})", "timeout_seconds", "300"},
        ReaderCase{"TimeoutFraction", R"({"timeout_seconds":2.5})", "timeout_seconds", "2.5"},
        ReaderCase{"TimeoutText", R"({"timeout_seconds":"45"})", "timeout_seconds", "45"},
        ReaderCase{"TimeoutTextLeadingBlank", R"({"timeout_seconds":" 45"})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutTextTrailingBlank", R"({"timeout_seconds":"45 "})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutTextNotANumber", R"({"timeout_seconds":"abc"})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutTextHexadecimal", R"({"timeout_seconds":"0x10"})", "timeout_seconds", "16"},
        ReaderCase{"TimeoutTextInfinity", R"({"timeout_seconds":"inf"})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutTextOverflows", R"({"timeout_seconds":"1e999"})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutEmptyText", R"({"timeout_seconds":""})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutHugeNumber", R"({"timeout_seconds":1e300})", "timeout_seconds", "300"},
        ReaderCase{"TimeoutHugeNegativeNumber", R"({"timeout_seconds":-1e300})", "timeout_seconds", "0"},
        ReaderCase{"TimeoutBoolean", R"({"timeout_seconds":true})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutNull", R"({"timeout_seconds":null})", "timeout_seconds", "30"},
        ReaderCase{"TimeoutInArrayArguments", R"([{"timeout_seconds":5}])", "timeout_seconds", "30"}),
    [](const auto& info) { return info.param.name; });

// Each row holds a case name, the JSON text of one argument member, and the list that stringList
// must produce from it.
struct ListCase {
    std::string name;
    std::string value;
    std::vector<std::string> list;
};

// gtest uses this overload to print a failing row as its name and raw member text.
void PrintTo(const ListCase& row, std::ostream* os) {
    *os << row.name << ": " << row.value;
}

class StringLists : public ::testing::TestWithParam<ListCase> {};

// stringList takes a pointer to the member, so the address of the parsed value is passed. The case
// with no member at all is tested separately below.
TEST_P(StringLists, SplitTrimAndSkip) {
    auto value = JSONValue::read(GetParam().value);
    ASSERT_TRUE(value);
    EXPECT_EQ(MCPArguments::stringList(&*value), GetParam().list);
}

// The rows show two modes. A string is split on commas, and each piece is trimmed of spaces, tabs
// and Unicode spaces but not of line breaks; empty pieces are dropped. An array keeps its
// non-empty strings exactly as given, blanks and commas included, and skips every other kind of
// element. Numbers, null and objects give an empty list. Case and repeats survive in both modes.
INSTANTIATE_TEST_SUITE_P(
    Rows, StringLists,
    ::testing::Values(
        ListCase{"CommaText", R"("alpha, beta ,,gamma")", {"alpha", "beta", "gamma"}},
        ListCase{"KeepsCaseAndRepeats", R"("Alpha, alpha , beta")", {"Alpha", "alpha", "beta"}},
        ListCase{"TrimsTabsAndNoBreakSpaces", "\"\\ta\\u00a0, \\u2003b\"", {"a", "b"}},
        ListCase{"KeepsLineBreaks", R"("a,\nb\r\n")", {"a", "\nb\r\n"}},
        ListCase{"OnlySeparators", R"(" , ,")", {}}, ListCase{"EmptyText", R"("")", {}},
        ListCase{"ArraySkipsOtherKindsAndEmpty", R"(["alpha", 5, "", null, "beta"])", {"alpha", "beta"}},
        ListCase{"ArrayKeepsBlanks", R"([" a ", "b,c"])", {" a ", "b,c"}}, ListCase{"Number", "7", {}},
        ListCase{"Null", "null", {}}, ListCase{"Object", R"({"a":"b"})", {}}),
    [](const auto& info) { return info.param.name; });

// An absent member is passed as nullptr and must read as an empty list.
TEST(StringLists, AbsentMemberIsEmpty) {
    EXPECT_TRUE(MCPArguments::stringList(nullptr).empty());
}

} // namespace
} // namespace postlark

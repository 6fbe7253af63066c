// MCPToolRunnerTest.cpp - the runner's dispatch, lenient argument readers and message resolution.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolDefinition.hpp"
#include "agent/MCPToolRunnerTestSupport.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// ---- Readers ----

/// What the reader for `key` makes of the arguments, as text: the budgets, "start" and
/// "timeout_seconds" as their effective value, flags as true, false or absent.
std::string reading(const JSONValue& arguments, const std::string& key) {
    if (key == "limit")
        return std::to_string(MCPToolRunner::budgetArgument(arguments, key, 25, 200));
    if (key == "max_body_chars")
        return std::to_string(MCPToolRunner::budgetArgument(arguments, key, 2000, 200000));
    if (key == "max_bytes")
        return std::to_string(MCPToolRunner::budgetArgument(arguments, key, 65536, 1048576));
    if (key == "start")
        return std::to_string(MCPToolRunner::startArgument(arguments));
    if (key == "timeout_seconds")
        return JSONValue(MCPToolRunner::timeoutArgument(arguments)).encoded();
    auto flag = MCPToolRunner::booleanArgument(arguments, key);
    return flag ? (*flag ? "true" : "false") : "absent";
}

struct ReaderCase {
    std::string name;
    std::string arguments;
    std::string key;
    std::string reads;
};

void PrintTo(const ReaderCase& row, std::ostream* os) {
    *os << row.name << ": " << row.key << " of " << row.arguments;
}

class ArgumentReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ArgumentReaders, ReadLeniently) {
    auto arguments = JSONValue::read(GetParam().arguments);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(reading(*arguments, GetParam().key), GetParam().reads);
}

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

struct ListCase {
    std::string name;
    std::string value;
    std::vector<std::string> list;
};

void PrintTo(const ListCase& row, std::ostream* os) {
    *os << row.name << ": " << row.value;
}

class StringLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(StringLists, SplitTrimAndSkip) {
    auto value = JSONValue::read(GetParam().value);
    ASSERT_TRUE(value);
    EXPECT_EQ(MCPToolRunner::stringList(&*value), GetParam().list);
}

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

TEST(StringLists, AbsentMemberIsEmpty) {
    EXPECT_TRUE(MCPToolRunner::stringList(nullptr).empty());
}

// ---- Dispatch ----

TEST(ToolDispatch, TableHoldsTheCatalogueNamesInOrder) {
    std::vector<std::string> catalogue;
    for (const auto& definition : MCPToolDefinition::all())
        catalogue.push_back(definition.name);
    std::vector<std::string> dispatched;
    for (const auto& tool : MCPToolRunner::tools())
        dispatched.emplace_back(tool.name);
    EXPECT_EQ(dispatched, catalogue);
}

using ToolRunnerTest = testing::ToolRunnerFixture;

TEST_F(ToolRunnerTest, NamesMatchExactly) {
    for (std::string name : {"List_messages", "list_messages ", "", "nope"}) {
        SCOPED_TRACE(name);
        auto result = call(name);
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(testing::textOf(result),
                  "Unknown tool \"" + name + "\". Call tools/list for the tools this server offers.");
    }
}

// ---- Message resolution ----

struct LookupCase {
    std::string name;
    std::string tool;
    MCPToolRunner::IdArgument rule;
    std::string arguments;
    std::string answer; ///< the found message's subject, or the refusal text
};

void PrintTo(const LookupCase& row, std::ostream* os) {
    *os << row.name << ": " << row.tool << " with " << row.arguments;
}

const std::string needsId = " needs an \"id\": a message UUID, or \"latest\".";
std::string noMessage(const std::string& id) {
    return "No message with id \"" + id +
           "\". Ids come from list_messages, search_messages or wait_for_message; \"latest\" resolves to the "
           "newest captured message.";
}

/// A store with an older inbox message, a newer one moved to the Trash; rows name them by
/// placeholders: {OLD} and {TRASHED} become their ids, {old} the lower-case form.
class MessageResolution : public testing::ToolRunnerFixture,
                          public ::testing::WithParamInterface<LookupCase> {};

TEST_P(MessageResolution, FindsOrRefusesWithTheIdAsSent) {
    MessagePtr old = storeMessage("old");
    MessagePtr trashed = storeMessage("trashed");
    storage->moveToTrash(*trashed);
    std::string lower = old->id.string();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto fill = [&](std::string text) {
        text = testing::substituted(std::move(text), "{OLD}", old->id.string());
        text = testing::substituted(std::move(text), "{old}", lower);
        return testing::substituted(std::move(text), "{TRASHED}", trashed->id.string());
    };

    auto arguments = JSONValue::read(fill(GetParam().arguments));
    ASSERT_TRUE(arguments);
    auto lookup = runner.messageNamed(*arguments, GetParam().tool, GetParam().rule);
    if (lookup.message) {
        EXPECT_FALSE(lookup.refusal);
        EXPECT_EQ(lookup.message->subject, fill(GetParam().answer));
        return;
    }
    ASSERT_TRUE(lookup.refusal);
    EXPECT_TRUE(lookup.refusal->isError);
    EXPECT_EQ(testing::textOf(*lookup.refusal), fill(GetParam().answer));
}

constexpr auto required = MCPToolRunner::IdArgument::required;
constexpr auto latestWhenAbsent = MCPToolRunner::IdArgument::latestWhenAbsent;

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageResolution,
    ::testing::Values(
        LookupCase{"RequiredAbsent", "get_message", required, "{}", "get_message" + needsId},
        LookupCase{"RequiredNumeric", "get_raw_message", required, R"({"id":42})",
                   "get_raw_message" + needsId},
        LookupCase{"RequiredEmpty", "get_attachment", required, R"({"id":""})", "get_attachment" + needsId},
        LookupCase{"RequiredInArrayArguments", "get_message", required, R"(["{OLD}"])",
                   "get_message" + needsId},
        LookupCase{"OptionalAbsentIsLatest", "extract_links", latestWhenAbsent, "{}", "old"},
        LookupCase{"OptionalNumericIsLatest", "extract_links", latestWhenAbsent, R"({"id":42})", "old"},
        LookupCase{"OptionalEmptyNamesNothing", "extract_links", latestWhenAbsent, R"({"id":""})",
                   noMessage("")},
        LookupCase{"LatestAnyCase", "get_message", required, R"({"id":"LaTeSt"})", "old"},
        LookupCase{"LowerCaseUUID", "get_message", required, R"({"id":"{old}"})", "old"},
        LookupCase{"TrashedById", "get_message", required, R"({"id":"{TRASHED}"})", "trashed"},
        LookupCase{"NotAUUIDEchoedAsSent", "get_message", required, R"({"id":" {OLD}"})",
                   noMessage(" {OLD}")},
        LookupCase{"UnknownUUID", "check_message", latestWhenAbsent,
                   R"({"id":"00000000-0000-4000-8000-000000000000"})",
                   noMessage("00000000-0000-4000-8000-000000000000")}),
    [](const auto& info) { return info.param.name; });

TEST_F(ToolRunnerTest, LatestNeverPicksTheTrashAndAnEmptyStoreNamesNothing) {
    auto lookup = runner.messageNamed(JSONValue::object({}), "extract_links", latestWhenAbsent);
    ASSERT_TRUE(lookup.refusal);
    EXPECT_EQ(testing::textOf(*lookup.refusal), noMessage("latest"));

    storage->moveToTrash(*storeMessage("only one, trashed"));
    lookup = runner.messageNamed(JSONValue::object({{"id", "LATEST"}}), "get_message", required);
    ASSERT_TRUE(lookup.refusal);
    EXPECT_EQ(testing::textOf(*lookup.refusal), noMessage("LATEST"));
}

} // namespace
} // namespace postlark

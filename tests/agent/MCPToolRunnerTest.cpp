// MCPToolRunnerTest.cpp - the runner's dispatch and message resolution.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolDefinition.hpp"
#include "agent/MCPToolRunnerTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// ---- Dispatch ----

TEST(ToolDispatch, EveryCatalogueRowHasItsOwnHandler) {
    // Holds each handler already seen, so a row that reuses an earlier row's function is caught
    // when that later row is checked.
    std::vector<MCPToolRunner::Handler> handlers;
    for (const auto& definition : MCPToolDefinition::all()) {
        // Failures inside the loop carry the row's name, which identifies the catalogue row at
        // fault.
        SCOPED_TRACE(definition.name);
        EXPECT_NE(definition.handler, nullptr);
        // Counting before the push_back means the first row with a given handler finds 0 and every
        // later row with it finds at least 1.
        EXPECT_EQ(std::count(handlers.begin(), handlers.end(), definition.handler), 0);
        handlers.push_back(definition.handler);
    }
}

using ToolRunnerTest = testing::ToolRunnerFixture;

TEST_F(ToolRunnerTest, NamesMatchExactly) {
    // Each name is wrong only by letter case, a trailing space, being empty or being unknown, so
    // the refusals show that the tool name is matched without case folding or trimming.
    for (std::string name : {"List_messages", "list_messages ", "", "nope"}) {
        SCOPED_TRACE(name);
        auto result = call(name);
        EXPECT_TRUE(result.isError);
        // The refusal quotes the name exactly as sent, so the trailing space and the empty name
        // both appear inside the quotes.
        EXPECT_EQ(testing::textOf(result),
                  "Unknown tool \"" + name + "\". Call tools/list for the tools this server offers.");
    }
}

// ---- Message resolution ----

struct LookupCase {
    // Used as the suffix of the instantiated test's name and in PrintTo, so each row needs a
    // distinct name that gtest accepts.
    std::string name;
    std::string tool;
    // Decides whether an id that is absent or not a string is refused or read as "latest".
    MCPToolRunner::IdArgument rule;
    // JSON text that may hold placeholders; it is filled before parsing.
    std::string arguments;
    std::string answer; ///< the found message's subject, or the refusal text
};

// Lets gtest show a failing row by its name, tool and raw arguments rather than by its bytes.
void PrintTo(const LookupCase& row, std::ostream* os) {
    *os << row.name << ": " << row.tool << " with " << row.arguments;
}

// Appended to the tool's name, so every refusal of a required id begins with the tool that refused
// it.
const std::string needsId = " needs an \"id\": a message UUID, or \"latest\".";
// Quotes the id exactly as sent, including spaces and letter case, so rows can check that nothing
// was normalised.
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
    // "old" is stored first and "trashed" second, so the trashed message is newer; rows that
    // resolve "latest" to "old" show that the Trash is skipped.
    MessagePtr old = storeMessage("old");
    MessagePtr trashed = storeMessage("trashed");
    storage->moveToTrash(*trashed);
    // Lower-case copy of the old id, for the row showing that a UUID is matched regardless of
    // letter case.
    std::string lower = old->id.string();
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Applied to both the arguments and the expected answer, so an echoed id in a refusal is
    // compared with the same substituted text.
    auto fill = [&](std::string text) {
        text = testing::substituted(std::move(text), "{OLD}", old->id.string());
        text = testing::substituted(std::move(text), "{old}", lower);
        return testing::substituted(std::move(text), "{TRASHED}", trashed->id.string());
    };

    // A row whose arguments are not JSON stops here instead of testing the lookup on nothing.
    auto arguments = JSONValue::read(fill(GetParam().arguments));
    ASSERT_TRUE(arguments);
    // The lookup yields either a message or a refusal; each branch below checks that the other one
    // is empty.
    auto lookup = runner.messageNamed(MCPArguments(*arguments), GetParam().tool, GetParam().rule);
    if (lookup.message) {
        EXPECT_FALSE(lookup.refusal);
        EXPECT_EQ(lookup.message->subject, fill(GetParam().answer));
        return;
    }
    // With no message found, a refusal is required, and it must be flagged as an error.
    ASSERT_TRUE(lookup.refusal);
    EXPECT_TRUE(lookup.refusal->isError);
    EXPECT_EQ(testing::textOf(*lookup.refusal), fill(GetParam().answer));
}

// Short aliases for the rule enumerators, used in the table rows below.
constexpr auto required = MCPToolRunner::IdArgument::required;
constexpr auto latestWhenAbsent = MCPToolRunner::IdArgument::latestWhenAbsent;

// The name generator returns each row's name, so "Rows/RequiredAbsent" and similar names identify
// failures.
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageResolution,
    ::testing::Values(LookupCase{.name = "RequiredAbsent",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = "{}",
                                 .answer = "get_message" + needsId},
                      LookupCase{.name = "RequiredNumeric",
                                 .tool = "get_raw_message",
                                 .rule = required,
                                 .arguments = R"({"id":42})",
                                 .answer = "get_raw_message" + needsId},
                      LookupCase{.name = "RequiredEmpty",
                                 .tool = "get_attachment",
                                 .rule = required,
                                 .arguments = R"({"id":""})",
                                 .answer = "get_attachment" + needsId},
                      LookupCase{.name = "RequiredInArrayArguments",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = R"(["{OLD}"])",
                                 .answer = "get_message" + needsId},
                      LookupCase{.name = "OptionalAbsentIsLatest",
                                 .tool = "extract_links",
                                 .rule = latestWhenAbsent,
                                 .arguments = "{}",
                                 .answer = "old"},
                      LookupCase{.name = "OptionalNumericIsLatest",
                                 .tool = "extract_links",
                                 .rule = latestWhenAbsent,
                                 .arguments = R"({"id":42})",
                                 .answer = "old"},
                      LookupCase{.name = "OptionalEmptyNamesNothing",
                                 .tool = "extract_links",
                                 .rule = latestWhenAbsent,
                                 .arguments = R"({"id":""})",
                                 .answer = noMessage("")},
                      LookupCase{.name = "LatestAnyCase",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = R"({"id":"LaTeSt"})",
                                 .answer = "old"},
                      LookupCase{.name = "LowerCaseUUID",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = R"({"id":"{old}"})",
                                 .answer = "old"},
                      LookupCase{.name = "TrashedById",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = R"({"id":"{TRASHED}"})",
                                 .answer = "trashed"},
                      LookupCase{.name = "NotAUUIDEchoedAsSent",
                                 .tool = "get_message",
                                 .rule = required,
                                 .arguments = R"({"id":" {OLD}"})",
                                 .answer = noMessage(" {OLD}")},
                      LookupCase{.name = "UnknownUUID",
                                 .tool = "check_message",
                                 .rule = latestWhenAbsent,
                                 .arguments = R"({"id":"00000000-0000-4000-8000-000000000000"})",
                                 .answer = noMessage("00000000-0000-4000-8000-000000000000")}),
    [](const auto& info) { return info.param.name; });

TEST_F(ToolRunnerTest, LatestNeverPicksTheTrashAndAnEmptyStoreNamesNothing) {
    // On an empty store an absent id means "latest", and the refusal quotes the word "latest"
    // because nothing was sent.
    auto lookup = runner.messageNamed(MCPArguments(JSONValue::object({})), "extract_links", latestWhenAbsent);
    ASSERT_TRUE(lookup.refusal);
    EXPECT_EQ(testing::textOf(*lookup.refusal), noMessage("latest"));

    // The store's only message is in the Trash, so "latest" names nothing; the refusal repeats
    // "LATEST" in the case it was sent in.
    storage->moveToTrash(*storeMessage("only one, trashed"));
    lookup =
        runner.messageNamed(MCPArguments(JSONValue::object({{"id", "LATEST"}})), "get_message", required);
    ASSERT_TRUE(lookup.refusal);
    EXPECT_EQ(testing::textOf(*lookup.refusal), noMessage("LATEST"));
}

} // namespace
} // namespace postlark

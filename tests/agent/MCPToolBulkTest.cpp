// MCPToolBulkTest.cpp - target selection, read state, deletion and the tag tools over a real store.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolRunnerTestSupport.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

/// Two inbox messages, "alpha" then the newer "beta", and "trashed" in the Trash. Texts of a row
/// name them as {A}, {B} and {T}.
class BulkToolFixture : public testing::ToolRunnerFixture {
protected:
    // Fields initialise in declaration order, so alpha is stored before beta and beta is the newer
    // inbox message. That order is why "all" selections list "beta,alpha" and why "latest"
    // resolves to beta in the rows below.
    MessagePtr alpha = storeMessage("alpha");
    MessagePtr beta = storeMessage("beta");
    // The message is stored third and then moved, so this field holds the copy read back after the
    // move, not the copy that was first stored.
    MessagePtr trashed = trash(storeMessage("trashed"));

    // Returns the store's copy read back after the move, because the pointer passed in still
    // describes the message as it was before. Callers that ignore the result keep that earlier
    // copy.
    MessagePtr trash(const MessagePtr& message) {
        storage->moveToTrash(*message);
        return storage->message(message->id);
    }
    // Swaps each placeholder for the real id in a fixed order: {A}, then {B}, then {T}. Text
    // without placeholders comes back unchanged, so every row's text can go through it.
    std::string filled(std::string text) const {
        text = testing::substituted(std::move(text), "{A}", alpha->id.string());
        text = testing::substituted(std::move(text), "{B}", beta->id.string());
        return testing::substituted(std::move(text), "{T}", trashed->id.string());
    }
    // A parse failure is reported with the unfilled text, so the row that caused it can be found.
    // A default JSONValue is returned instead, so the caller still runs and any further failures
    // also show up.
    JSONValue arguments(const std::string& text) const {
        auto value = JSONValue::read(filled(text));
        EXPECT_TRUE(value) << text;
        return value ? *value : JSONValue();
    }
    // Reads the message again so tags written by the tool are seen rather than the fixture's copy.
    // A message no longer in the store yields the single marker "<gone>", which no expected list
    // contains, so an unwanted deletion shows up as a mismatch.
    std::vector<std::string> tagsOf(const MessagePtr& message) const {
        MessagePtr current = storage->message(message->id);
        return current ? current->tags() : std::vector<std::string>{"<gone>"};
    }
};

// ---- Target selection ----

struct SelectionCase {
    // Becomes the generated test name through the name generator in the instantiation, so each row
    // needs a distinct name made of characters gtest accepts.
    std::string name;
    std::string arguments;
    std::string targets; ///< subjects joined by ",", or the refusal text
};

// Lets gtest print a failing row as its name and its raw argument text, with placeholders still
// unfilled.
void PrintTo(const SelectionCase& row, std::ostream* os) {
    *os << row.name << ": " << row.arguments;
}

// The refusal as mark_read words it. RefusalNamesTheCallingTool reuses it for the other tools by
// swapping out the leading tool name.
const std::string refusal =
    "mark_read needs \"ids\", a \"query\", or \"all\": true. Refusing to act on every "
    "message without being asked to explicitly.";

// Each row gets a fresh fixture, so the three messages are stored again for every row and nothing
// carries over between rows.
class TargetSelection : public BulkToolFixture, public ::testing::WithParamInterface<SelectionCase> {};

// selectTargets is called directly rather than through call, so only the choice of messages is
// checked: nothing is written and no change is announced.
TEST_P(TargetSelection, PicksOrRefuses) {
    auto targets = runner.selectTargets(MCPArguments(arguments(GetParam().arguments)), "mark_read");
    // A refused selection must also carry no messages. The expected text is passed through filled,
    // so a refusal could quote a placeholder id.
    if (targets.refusal) {
        EXPECT_TRUE(targets.messages.empty());
        EXPECT_EQ(*targets.refusal, filled(GetParam().targets));
        return;
    }
    // Joins subjects in selection order with commas. An empty selection gives "", which is exactly
    // what QueryMatchingNothing expects.
    std::string subjects;
    for (const MessagePtr& message : targets.messages)
        subjects += (subjects.empty() ? "" : ",") + message->subject;
    EXPECT_EQ(subjects, GetParam().targets);
}

// Non-object arguments, "all" set to false or to a number, a whitespace-only query, and ids given
// as a bare string all count as no target. Text such as "YES" for "all", or an empty ids array
// next to all, selects both inbox messages. Ids win over query, and query wins over all. The Trash
// is reached only by "in:trash" or by an explicit id. Repeats and "latest" are kept in order, and
// non-string elements are skipped. Any unknown id refuses the whole call and lists the missing ids
// in the order sent.
INSTANTIATE_TEST_SUITE_P(
    Rows, TargetSelection,
    ::testing::Values(
        SelectionCase{"NothingGiven", "{}", refusal},
        SelectionCase{"ArgumentsNotAnObject", R"(["{A}"])", refusal},
        SelectionCase{"AllFalse", R"({"all":false})", refusal},
        SelectionCase{"AllNumberOne", R"({"all":1})", refusal},
        SelectionCase{"BlankQueryAlone", R"({"query":" \t\n"})", refusal},
        SelectionCase{"IdsAsBareString", R"({"ids":"{A}"})", refusal},
        SelectionCase{"AllAsTextLeavesTheTrash", R"({"all":"YES"})", "beta,alpha"},
        SelectionCase{"EmptyIdsWithAll", R"({"ids":[],"all":true})", "beta,alpha"},
        SelectionCase{"IdsBeforeQuery", R"({"ids":["{A}"],"query":"subject:beta"})", "alpha"},
        SelectionCase{"QueryBeforeAll", R"({"query":"subject:beta","all":true})", "beta"},
        SelectionCase{"QueryMatchingNothing", R"({"query":"subject:trashed"})", ""},
        SelectionCase{"QueryInTrash", R"({"query":"in:trash subject:trashed"})", "trashed"},
        SelectionCase{"TrashedById", R"({"ids":["{T}"]})", "trashed"},
        SelectionCase{"RepeatedIdKept", R"({"ids":["{A}","latest","{A}"]})", "alpha,beta,alpha"},
        SelectionCase{"OtherElementsSkipped", R"({"ids":[5,null,"{B}"]})", "beta"},
        SelectionCase{"OneMissingRefusesAll", R"({"ids":["{A}","bogus","{B}"]})",
                      "No message with id bogus \u2014 it may already have been deleted."},
        SelectionCase{
            "MissingIdsAsSent", R"({"ids":["x","{A}","00000000-0000-4000-8000-000000000000"]})",
            "No message with id x, 00000000-0000-4000-8000-000000000000 \u2014 it may already have been "
            "deleted."}),
    [](const auto& info) { return info.param.name; });

using BulkToolTest = BulkToolFixture;

// With both inbox messages trashed, "latest" has nothing outside the Trash to name. It is refused
// like an unknown id, even though the Trash still holds messages.
TEST_F(BulkToolTest, LatestWithOnlyTrashedMailIsMissing) {
    trash(alpha);
    trash(beta);
    auto targets = runner.selectTargets(MCPArguments(arguments(R"({"ids":["latest"]})")), "delete_messages");
    ASSERT_TRUE(targets.refusal);
    EXPECT_EQ(*targets.refusal, "No message with id latest \u2014 it may already have been deleted.");
}

// Each tool gets only a tags argument. The tag tools therefore pass their own tags check, and all
// five tools reach target selection and refuse there.
TEST_F(BulkToolTest, RefusalNamesTheCallingTool) {
    for (std::string tool : {"mark_read", "delete_messages", "set_tags", "add_tags", "remove_tags"}) {
        SCOPED_TRACE(tool);
        auto result = call(tool, R"({"tags":["x"]})");
        EXPECT_TRUE(result.isError);
        // Builds the expected text by replacing the leading "mark_read" with the tool's name. For
        // example, "add_tags" followed by " needs \"ids\", a \"query\", ...".
        EXPECT_EQ(testing::textOf(result), tool + refusal.substr(std::string("mark_read").size()));
    }
    // No refused call may announce a data change.
    EXPECT_EQ(*dataChanges, 0);
}

// ---- Read state ----

TEST_F(BulkToolTest, MarkReadCountsChangesAndAnnouncesOnce) {
    // Both inbox messages start unread, so both are updated. The trashed message lies outside
    // "all" and stays unread.
    EXPECT_EQ(testing::textOf(call("mark_read", R"({"all":true})")),
              R"({"matched":2,"read":true,"updated":2})");
    // One announcement per call that changes something, not one per message.
    EXPECT_EQ(*dataChanges, 1);
    EXPECT_FALSE(storage->message(trashed->id)->isRead);

    // The same call again still matches two messages but updates none. Since nothing changed, no
    // second announcement is made.
    EXPECT_EQ(testing::textOf(call("mark_read", R"({"all":true})")),
              R"({"matched":2,"read":true,"updated":0})");
    EXPECT_EQ(*dataChanges, 1);

    // "no" is read as false. The repeated id counts twice in both matched and updated, because
    // each selected copy is compared with the state it had when selected, as
    // AddRepeatedIdCountsAgainstTheSelectedCopy also shows.
    EXPECT_EQ(testing::textOf(call("mark_read", filled(R"({"ids":["{A}","{A}"],"read":"no"})"))),
              R"({"matched":2,"read":false,"updated":2})");
    EXPECT_FALSE(storage->message(alpha->id)->isRead);
    EXPECT_EQ(*dataChanges, 2);

    // A query matching nothing answers with zero counts and "read" at its default of true, and
    // announces nothing.
    EXPECT_EQ(testing::textOf(call("mark_read", R"({"query":"subject:nothing"})")),
              R"({"matched":0,"read":true,"updated":0})");
    EXPECT_EQ(*dataChanges, 2);
}

// Selection and writing are separate steps, so the store can change in between. This test drives
// both steps directly to see which version gets written.
TEST_F(BulkToolTest, MarkReadWritesTheCurrentVersion) {
    auto targets =
        runner.selectTargets(MCPArguments(arguments(R"({"ids":["{A}","{B}","{T}"]})")), "mark_read");
    ASSERT_FALSE(targets.refusal);
    // Changed by someone else between the selection and the writes.
    storage->addTags(*alpha, {"kept"});
    // beta disappears for good, including its raw file, after it was selected.
    storage->deletePermanently(*beta);
    storage->restore(*trashed);

    // Two writes are counted: alpha and the restored message. beta is gone from the store, so it
    // is neither counted nor recreated.
    EXPECT_EQ(runner.writeReadState(targets.messages, true), 2);
    MessagePtr tagged = storage->message(alpha->id);
    EXPECT_TRUE(tagged->isRead);
    // The tag added after selection survives, so the write starts from the stored version, not
    // from the selected copy.
    EXPECT_EQ(tagged->tags(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(storage->message(beta->id));
    // beta's raw file is still absent, so the write did not bring it back on disk either.
    EXPECT_FALSE(std::filesystem::exists(root / beta->rawDataRelativePath));
    MessagePtr restored = storage->message(trashed->id);
    EXPECT_TRUE(restored->isRead);
    // The restored message stays in the inbox. Writing the read flag did not return it to the
    // Trash its selected copy was in.
    EXPECT_EQ(restored->folder, "inbox");
}

// ---- Deletion ----

TEST_F(BulkToolTest, DeleteRemovesForGoodAndCounts) {
    // Explicit ids reach the Trash too, so all three messages go in one call that makes one
    // announcement.
    EXPECT_EQ(testing::textOf(call("delete_messages", filled(R"({"ids":["{A}","{B}","{T}"]})"))),
              R"({"deleted":3,"matched":3})");
    // The session counter counts messages removed, not calls made.
    EXPECT_EQ(context->deletedThisSession(), 3);
    EXPECT_EQ(*dataChanges, 1);
    // Nothing remains, even in the listing allMessages(true) gives, and the trashed message's raw
    // file is gone from disk as well.
    EXPECT_TRUE(storage->allMessages(true).empty());
    EXPECT_FALSE(std::filesystem::exists(root / trashed->rawDataRelativePath));

    // A second "all" finds nothing, so neither the session counter nor the announcement count
    // moves.
    EXPECT_EQ(testing::textOf(call("delete_messages", R"({"all":true})")), R"({"deleted":0,"matched":0})");
    EXPECT_EQ(context->deletedThisSession(), 3);
    EXPECT_EQ(*dataChanges, 1);
}

// ---- Tags ----

struct TagCase {
    std::string name;
    // Rows with an empty list skip the setup write entirely.
    std::vector<std::string> initial = {}; ///< alpha's tags before the call
    std::string tool;
    std::string arguments;
    std::string answer;
    std::vector<std::string> after = {}; ///< alpha's tags after the call
    // Expected announcements after the one tool call; the setup write through storage is not
    // counted, as SetWithoutTags expects 0.
    int dataChanges;
};

// Prints the row's name, tool and raw arguments when it fails.
void PrintTo(const TagCase& row, std::ostream* os) {
    *os << row.name << ": " << row.tool << " " << row.arguments;
}

// Each row starts from the same three messages, so alpha's tags come only from the row's initial
// list.
class TagTools : public BulkToolFixture, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagTools, ChangeCountAndAnswer) {
    // setTags returns the updated copy, so alpha is reassigned to it. Later lookups then use the
    // current version.
    if (!GetParam().initial.empty())
        alpha = storage->setTags(*alpha, GetParam().initial);
    auto result = call(GetParam().tool, filled(GetParam().arguments));
    EXPECT_EQ(testing::textOf(result), GetParam().answer);
    // Errors come back as plain text and successes as JSON objects, so a leading '{' decides
    // whether an error is expected.
    EXPECT_EQ(result.isError, GetParam().answer.front() != '{');
    // Reads alpha again, so the comparison sees what the tool actually stored.
    EXPECT_EQ(tagsOf(alpha), GetParam().after);
    EXPECT_EQ(*dataChanges, GetParam().dataChanges);
}

using Tags = std::vector<std::string>;

// Rows check the following. Missing or unusable tags are refused before selection: set_tags needs
// the key, while add_tags and remove_tags need at least one tag. null or [] clears tags for
// set_tags. Comma text is split, trimmed, stripped of empties and sorted, so "gamma, beta ,,Alpha"
// becomes Alpha, beta, gamma. The same tags in another order are no change, but another letter
// case is a change. "orders/eu" is normalised to "orders eu". An added tag matching an existing
// one in any case is skipped. A tag that is empty after normalising is dropped. Removal matches
// any case and reports the requested spellings. An unknown id refuses with nothing written.
INSTANTIATE_TEST_SUITE_P(
    Rows, TagTools,
    ::testing::Values(TagCase{.name = "SetWithoutTags",
                              .initial = {"foo"},
                              .tool = "set_tags",
                              .arguments = R"({})",
                              .answer = "set_tags needs a \"tags\" array. Pass [] to clear a message's tags.",
                              .after = {"foo"},
                              .dataChanges = 0},
                      TagCase{.name = "AddWithoutTags",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}"]})",
                              .answer = "add_tags needs a \"tags\" array.",
                              .dataChanges = 0},
                      TagCase{.name = "AddNumber",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}"],"tags":7})",
                              .answer = "add_tags needs at least one tag in \"tags\".",
                              .dataChanges = 0},
                      TagCase{.name = "RemoveEmptyText",
                              .initial = {"foo"},
                              .tool = "remove_tags",
                              .arguments = R"({"ids":["{A}"],"tags":""})",
                              .answer = "remove_tags needs at least one tag in \"tags\".",
                              .after = {"foo"},
                              .dataChanges = 0},
                      TagCase{.name = "SetEmptyClears",
                              .initial = {"foo"},
                              .tool = "set_tags",
                              .arguments = R"({"ids":["{A}"],"tags":[]})",
                              .answer = R"({"matched":1,"tags":[],"updated":1})",
                              .dataChanges = 1},
                      TagCase{.name = "SetNullClears",
                              .initial = {"foo"},
                              .tool = "set_tags",
                              .arguments = R"({"ids":["{A}"],"tags":null})",
                              .answer = R"({"matched":1,"tags":[],"updated":1})",
                              .dataChanges = 1},
                      TagCase{.name = "SetCommaText",
                              .tool = "set_tags",
                              .arguments = R"({"ids":["{A}"],"tags":"gamma, beta ,,Alpha"})",
                              .answer = R"({"matched":1,"tags":["Alpha","beta","gamma"],"updated":1})",
                              .after = {"Alpha", "beta", "gamma"},
                              .dataChanges = 1},
                      TagCase{.name = "SetSameTagsOtherOrder",
                              .initial = {"A", "b"},
                              .tool = "set_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["b","A"]})",
                              .answer = R"({"matched":1,"tags":["A","b"],"updated":0})",
                              .after = {"A", "b"},
                              .dataChanges = 0},
                      TagCase{.name = "SetOtherSpelling",
                              .initial = {"A", "b"},
                              .tool = "set_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["a","b"]})",
                              .answer = R"({"matched":1,"tags":["a","b"],"updated":1})",
                              .after = {"a", "b"},
                              .dataChanges = 1},
                      TagCase{.name = "AddNormalised",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["orders/eu"]})",
                              .answer = R"({"added":["orders eu"],"matched":1,"updated":1})",
                              .after = {"orders eu"},
                              .dataChanges = 1},
                      TagCase{.name = "AddOtherSpellingKeepsExisting",
                              .initial = {"foo"},
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["Foo"]})",
                              .answer = R"({"added":["Foo"],"matched":1,"updated":0})",
                              .after = {"foo"},
                              .dataChanges = 0},
                      TagCase{.name = "AddNothingLeft",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["///"]})",
                              .answer = R"({"added":[],"matched":1,"updated":0})",
                              .dataChanges = 0},
                      TagCase{.name = "AddRepeatedIdCountsAgainstTheSelectedCopy",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}","{A}"],"tags":["new"]})",
                              .answer = R"({"added":["new"],"matched":2,"updated":2})",
                              .after = {"new"},
                              .dataChanges = 1},
                      TagCase{.name = "RemoveAnyCase",
                              .initial = {"bar", "foo"},
                              .tool = "remove_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["FOO","zzz"]})",
                              .answer = R"({"matched":1,"removed":["FOO","zzz"],"updated":1})",
                              .after = {"bar"},
                              .dataChanges = 1},
                      TagCase{.name = "RemoveAbsentTag",
                              .initial = {"bar"},
                              .tool = "remove_tags",
                              .arguments = R"({"ids":["{A}"],"tags":["zzz"]})",
                              .answer = R"({"matched":1,"removed":["zzz"],"updated":0})",
                              .after = {"bar"},
                              .dataChanges = 0},
                      TagCase{.name = "QueryMatchingNothing",
                              .tool = "add_tags",
                              .arguments = R"({"query":"subject:nothing","tags":["x"]})",
                              .answer = R"({"added":["x"],"matched":0,"updated":0})",
                              .dataChanges = 0},
                      TagCase{.name = "MissingId",
                              .tool = "add_tags",
                              .arguments = R"({"ids":["{A}","nope"],"tags":["x"]})",
                              .answer = "No message with id nope \u2014 it may already have been deleted.",
                              .dataChanges = 0}),
    [](const auto& info) { return info.param.name; });

// An empty store lists no tags with a total of 0. Arguments that are not an object, such as [1,2],
// are still accepted. The Trash's tags are not counted, so "trash-only" is absent and "foo" on the
// trashed message adds nothing. "foo" and "Foo" merge into one entry of 2, here spelled "Foo".
// Entries sort case-insensitively, and total counts distinct tags, not messages.
TEST_F(BulkToolTest, ListTagsCountsOutsideTheTrashUnderTheFirstSpelling) {
    EXPECT_EQ(testing::textOf(call("list_tags")), R"({"tags":[],"total":0})");
    storage->setTags(*alpha, {"foo", "zeta"});
    storage->setTags(*beta, {"Foo", "Beta"});
    storage->setTags(*trashed, {"foo", "trash-only"});
    auto result = call("list_tags", "[1,2]");
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(
        testing::textOf(result),
        R"({"tags":[{"messages":1,"tag":"Beta"},{"messages":2,"tag":"Foo"},{"messages":1,"tag":"zeta"}],)"
        R"("total":3})");
}

} // namespace
} // namespace postlark

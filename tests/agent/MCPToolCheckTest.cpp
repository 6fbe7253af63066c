// MCPToolCheckTest.cpp - the quality check tool: message choice, severity filter, finding records.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolRunnerTestSupport.hpp"
#include "checks/EmailCheckResult.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace postlark {
namespace {

/// An HTML-only message with findings of all three severities, a placeholder link and an image
/// over plain HTTP.
std::string htmlMessage(const std::string& subject) {
    // Header lines end in CRLF and a blank line separates headers from the HTML body. The subject
    // is spliced in so that several stored copies can be told apart.
    return "From: sender@example.com\r\n"
           "To: rcpt@example.com\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "\r\n"
           "<html><body><script>track()</script><a href=\"#\">Shop</a>"
           "<img src=\"http://img.example.com/a.png\"></body></html>\r\n";
}

class CheckToolTest : public testing::ToolRunnerFixture {
protected:
    // Files the message in the inbox with envelope addresses matching its headers, so it is
    // visible to "latest" and to an id lookup alike.
    MessagePtr storeHTML(const std::string& subject) {
        return storage->store(htmlMessage(subject), "sender@example.com", {"rcpt@example.com"}, "inbox");
    }
    // An error answer fails the test and shows its text, while the answer is still parsed, so one
    // bad call shows every mismatch after it.
    JSONValue answer(const std::string& arguments) const {
        auto result = call("check_message", arguments);
        EXPECT_FALSE(result.isError) << testing::textOf(result);
        auto value = JSONValue::read(testing::textOf(result));
        return value ? *value : JSONValue();
    }
    // Collects distinct severity words, so repeats collapse. Callers compare which severities
    // appear, not how many findings there are.
    static std::set<std::string> severities(const JSONValue& list) {
        std::set<std::string> words;
        for (const JSONValue& item : *list.asArray())
            words.insert(*item.member("severity")->asString());
        return words;
    }
};

TEST_F(CheckToolTest, FiltersFindingsOnlyAndNeverTheScoreOrResources) {
    MessagePtr older = storeHTML("checked");
    storeMessage("newer plain text");
    // Left as an object without its closing brace, so callers can append further members before
    // adding "}".
    const std::string byId = R"({"id":")" + older->id.string() + R"(")";
    JSONValue all = answer(byId + "}");
    ASSERT_TRUE(all.asObject());
    std::vector<std::string> keys;
    // The expected keys are listed in sorted order, the order the object yields them here.
    for (const auto& [key, value] : *all.asObject())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"broken_images", "broken_links", "checks", "id",
                                              "overall_severity", "score", "subject"}));
    EXPECT_EQ(*all.member("id"), JSONValue(older->id.string()));
    EXPECT_EQ(*all.member("subject"), JSONValue("checked"));
    EXPECT_EQ(*all.member("overall_severity"), JSONValue("error"));
    EXPECT_EQ(severities(*all.member("checks")), (std::set<std::string>{"error", "warning", "info"}));
    EXPECT_FALSE(all.member("broken_links")->asArray()->empty());
    EXPECT_FALSE(all.member("broken_images")->asArray()->empty());
    // A finding without a hint must leave the key out rather than write null.
    EXPECT_EQ(testing::textOf(call("check_message", byId + "}")).find("\"hint\":null"), std::string::npos);

    struct Row {
        std::string minimum;
        std::set<std::string> kept;
    };
    // Matching ignores case, so "Warning" and "ERROR" are honoured. An unknown word, padded text
    // or a number keeps every severity, the same as "info".
    for (const Row& row :
         {Row{R"("info")", {"error", "warning", "info"}}, Row{R"("Warning")", {"error", "warning"}},
          Row{R"("ERROR")", {"error"}}, Row{R"("critical")", {"error", "warning", "info"}},
          Row{R"(" error")", {"error", "warning", "info"}}, Row{"2", {"error", "warning", "info"}}}) {
        SCOPED_TRACE(row.minimum);
        JSONValue filtered = answer(byId + R"(,"min_severity":)" + row.minimum + "}");
        EXPECT_EQ(severities(*filtered.member("checks")), row.kept);
        // The expected count comes from the unfiltered list, so the filter must keep every finding
        // of a kept severity, not just one of each.
        std::size_t expected = 0;
        for (const JSONValue& check : *all.member("checks")->asArray())
            expected += row.kept.count(*check.member("severity")->asString());
        EXPECT_EQ(filtered.member("checks")->asArray()->size(), expected);
        // Only the findings list is filtered; the score, the overall severity and both
        // broken-resource lists stay as unfiltered.
        for (std::string key : {"score", "overall_severity", "broken_links", "broken_images"})
            EXPECT_EQ(*filtered.member(key), *all.member(key)) << key;
    }
}

TEST_F(CheckToolTest, ChecksTheNewestOutsideTheTrashWithoutAUsableId) {
    // With an empty store, the default target "latest" is not found, and the answer is the shared
    // no-message text for "latest".
    auto empty = call("check_message");
    EXPECT_TRUE(empty.isError);
    EXPECT_EQ(testing::textOf(empty), MCPToolRunner::noMessageText("latest"));

    storeHTML("older");
    MessagePtr newest = storeHTML("newest");
    storage->moveToTrash(*storeHTML("trashed"));
    // "LATEST" in any case, a non-string id and non-object arguments all fall back to the newest
    // message. The newer trashed message is passed over for newest.
    for (std::string arguments : {"{}", R"({"id":"LATEST"})", R"({"id":42})", "[]"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(*answer(arguments).member("id"), JSONValue(newest->id.string()));
    }
    // An empty id and text that is not a UUID are not treated as "latest". Each is refused with
    // the id quoted as it was sent.
    for (std::string id : {"", "not-a-uuid"}) {
        // Built through JSONValue, so the empty string is sent as a real "id" member.
        auto result = call("check_message", JSONValue::object({{"id", id}}).encoded());
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(testing::textOf(result), MCPToolRunner::noMessageText(id));
    }
}

// The category is written as its display label, and the keys come out sorted. Resetting the hint
// removes the key altogether rather than writing it empty.
TEST(CheckJSON, WritesHintOnlyWhenGiven) {
    EmailCheckResult check{UUID(), EmailCheckCategory::compatibility, EmailCheckSeverity::warning, "T", "M",
                           "H"};
    EXPECT_EQ(
        MCPToolRunner::checkJSON(check).encoded(),
        R"({"category":"Rendering & Compatibility","hint":"H","message":"M","severity":"warning","title":"T"})");
    check.hint.reset();
    check.category = EmailCheckCategory::resources;
    check.severity = EmailCheckSeverity::info;
    EXPECT_EQ(MCPToolRunner::checkJSON(check).encoded(),
              R"({"category":"Assets & Links","message":"M","severity":"info","title":"T"})");
}

} // namespace
} // namespace postlark

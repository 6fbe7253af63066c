// MCPToolWaitTest.cpp - the wait tool: its answers built from outcomes, and short real waits.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolRunnerTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace postlark {
namespace {

struct TimeOutCase {
    std::string name;
    double waited;
    double timeout;
    std::optional<std::string> query = {};
    std::string answer;
};

void PrintTo(const TimeOutCase& row, std::ostream* os) {
    *os << row.name << ": timeout " << row.timeout << ", query " << row.query.value_or("(none)");
}

class WaitTimeOutAnswer : public ::testing::TestWithParam<TimeOutCase> {};

TEST_P(WaitTimeOutAnswer, IsExact) {
    // A null message with a waited time and a timeout is the outcome of a wait that timed out, so
    // waitAnswer is exercised without any real waiting.
    MessageWaiter::Outcome outcome{nullptr, GetParam().waited, GetParam().timeout};
    EXPECT_EQ(MCPToolRunner::waitAnswer(outcome, GetParam().query).encoded(), GetParam().answer);
}

// The rows pin the number rules. waited_seconds is rounded to two decimals: 0.125 gives 0.13,
// 30.0049 gives 30 and 0.001 gives 0. timeout_seconds is kept as given, but the note truncates it
// to whole seconds: 2.5 gives 2 and 299.99 gives 299. An empty query leaves out the query member
// and the "matching" wording. A blank query of three spaces is kept and quoted into the note
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, WaitTimeOutAnswer,
    ::testing::Values(
        TimeOutCase{
            .name = "ZeroSeconds",
            .waited = 0.001,
            .timeout = 0,
            .answer = R"({"matched":false,"note":"No message arrived within 0 seconds.","timeout_seconds":0,)"
                      R"("waited_seconds":0})"},
        TimeOutCase{
            .name = "FractionTruncatedInNote",
            .waited = 2.504,
            .timeout = 2.5,
            .answer =
                R"({"matched":false,"note":"No message arrived within 2 seconds.","timeout_seconds":2.5,)"
                R"("waited_seconds":2.5})"},
        TimeOutCase{
            .name = "DefaultWithoutFraction",
            .waited = 30.0049,
            .timeout = 30,
            .query = std::string(),
            .answer =
                R"({"matched":false,"note":"No message arrived within 30 seconds.","timeout_seconds":30,)"
                R"("waited_seconds":30})"},
        TimeOutCase{
            .name = "BlankQueryKeptAsGiven",
            .waited = 30.01,
            .timeout = 30,
            .query = std::string("   "),
            .answer = R"({"matched":false,"note":"No message matching     arrived within 30 seconds.",)"
                      R"("query":"   ","timeout_seconds":30,"waited_seconds":30.01})"},
        TimeOutCase{
            .name = "QueryUnquotedHalfRoundsUp",
            .waited = 0.125,
            .timeout = 299.99,
            .query = std::string("subject:\"hi there\""),
            .answer =
                R"({"matched":false,"note":"No message matching subject:\"hi there\" arrived within 299 )"
                R"(seconds.","query":"subject:\"hi there\"","timeout_seconds":299.99,"waited_seconds":0.13})"}),
    [](const auto& info) { return info.param.name; });

using WaitToolTest = testing::ToolRunnerFixture;

/// The answer's members with "waited_seconds" taken out, since how long a real wait took varies.
std::string withoutWaitedSeconds(const MCPToolRunner::Result& result) {
    // EXPECT rather than ASSERT, so the helper still returns a text that the caller's comparison
    // can show.
    EXPECT_FALSE(result.isError);
    auto answer = JSONValue::read(testing::textOf(result));
    // Returning the raw text makes the caller's EXPECT_EQ fail with the unparsed answer in its
    // message.
    if (!answer || !answer->asObject())
        return "not an object: " + testing::textOf(result);
    const JSONValue* waited = answer->member("waited_seconds");
    // A whole number of seconds may be encoded as an integer, so either number kind is accepted.
    EXPECT_TRUE(waited && (waited->asNumber() || waited->asInteger()));
    // Erased before encoding so the comparison ignores how long the real wait took.
    answer->asObject()->erase("waited_seconds");
    return answer->encoded();
}

// Every row must end at once, with the timeout it actually used.
TEST_F(WaitToolTest, TimesOutWithTheEffectiveTimeout) {
    struct Row {
        std::string arguments;
        std::string answer;
    };
    // Rows: -5 is raised to 0. A string timeout "-1e300" is still read and raised to 0. A
    // non-string query such as 42 is ignored as if none were given, so no query member appears.
    for (const Row& row : {
             Row{R"({"timeout_seconds":-5})",
                 R"({"matched":false,"note":"No message arrived within 0 seconds.","timeout_seconds":0})"},
             Row{R"({"timeout_seconds":0,"query":42})",
                 R"({"matched":false,"note":"No message arrived within 0 seconds.","timeout_seconds":0})"},
             Row{R"({"timeout_seconds":"-1e300","query":"subject:none"})",
                 R"({"matched":false,"note":"No message matching subject:none arrived within 0 seconds.",)"
                 R"("query":"subject:none","timeout_seconds":0})"},
         }) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(withoutWaitedSeconds(call("wait_for_message", row.arguments)), row.answer);
    }
    // Each wait that has timed out must have left the bus, so no subscriber is left behind.
    EXPECT_EQ(bus->subscriberCount(), 0u);
}

// The stored message matches "subject:already". The rows show that leaving the flag out includes
// stored mail. Of these rows, only boolean false and the exact string "No" leave it out, while 0
// and " no" with a leading space still include it.
TEST_F(WaitToolTest, IncludeExistingDecidesWhetherStoredMailMatches) {
    storeMessage("already here");
    struct Row {
        std::string flag;
        bool matched;
    };
    for (const Row& row :
         {Row{"", true}, Row{R"(,"include_existing":0)", true}, Row{R"(,"include_existing":" no")", true},
          Row{R"(,"include_existing":"No")", false}, Row{R"(,"include_existing":false)", false}}) {
        SCOPED_TRACE(row.flag);
        // A zero timeout makes a row that doesn't match return at once instead of waiting.
        auto result =
            call("wait_for_message", R"({"timeout_seconds":0,"query":"subject:already")" + row.flag + "}");
        auto answer = JSONValue::read(testing::textOf(result));
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer->member("matched"), JSONValue(row.matched));
    }
}

// start runs the tool without blocking and hands back a future, which is read at the end with
// pending.get().
TEST_F(WaitToolTest, InjectedMailWakesThePendingWait) {
    auto pending = start("wait_for_message", R"({"query":"subject:wanted","timeout_seconds":60})");
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the tool is listening, so the sends below test waking a pending wait. It gives
    // up after 20 seconds instead of hanging.
    while (bus->subscriberCount() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the wait never subscribed";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(bus->subscriberCount(), 1u);

    // This subject doesn't match "subject:wanted", so the wait must keep going; the next send is
    // the one that wakes it.
    ASSERT_FALSE(
        call("send_message", R"({"to":"rcpt@example.com","subject":"not this","text":"x"})").isError);
    ASSERT_FALSE(
        call("send_message", R"({"to":"rcpt@example.com","subject":"wanted one","text":"x"})").isError);
    auto answer = JSONValue::read(testing::textOf(pending.get()));
    ASSERT_TRUE(answer && answer->asObject());
    EXPECT_EQ(*answer->member("matched"), JSONValue(true));
    EXPECT_EQ(*answer->member("message")->member("subject"), JSONValue("wanted one"));
    // Unlike the timeout answers, a match carries no note, query or timeout_seconds.
    EXPECT_EQ(answer->asObject()->size(), 3u) << answer->encoded(); // matched, message, waited_seconds
    // Answering must also unsubscribe the wait.
    EXPECT_EQ(bus->subscriberCount(), 0u);
}

} // namespace
} // namespace postlark

// MCPToolRunnerReadTest.cpp - the reading tools over a temporary store: listing, search, reading,
// server status, raw source, attachments, links, and files that lie outside a message's directory.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPMessageJSON.hpp"
#include "agent/MCPToolRunnerTestSupport.hpp"
#include "model/RawHeaders.hpp"
#include "text/Base64.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using testing::multipartMessage;
using testing::plainMessage;
using testing::textOf;

// Largest signed 64-bit value. The rows expect an out-of-range start to clamp to it: start 1e300
// reads as 9223372036854775807 and gives an empty page.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Exact error text the id-taking tools are expected to return for an unknown id. The id is quoted
// as given, so an empty id yields a pair of empty quotes in the text.
std::string noMessage(const std::string& id) {
    return "No message with id \"" + id +
           "\". Ids come from list_messages, search_messages or wait_for_message; \"latest\" resolves to the "
           "newest captured message.";
}

// Maps each message through MCPMessageJSON::summary in input order, so an expected "messages"
// array follows the order of the vector it is built from.
JSONValue::Array summaries(const std::vector<MessagePtr>& messages) {
    JSONValue::Array out;
    for (const auto& message : messages)
        out.push_back(MCPMessageJSON::summary(*message));
    return out;
}

/// positions [start, start + limit) of `messages`, cut at the end.
std::vector<MessagePtr> slice(const std::vector<MessagePtr>& messages, std::int64_t start,
                              std::int64_t limit) {
    // Working in int64 keeps the comparison with a 64-bit start signed; a start such as int64Max -
    // 100 never wraps against the size.
    auto total = static_cast<std::int64_t>(messages.size());
    // A start at or past the end gives an empty page. With four kept messages, start 4 returns
    // nothing while the total still reports 4.
    if (start >= total)
        return {};
    // Adding min(limit, total - start) to start, not start + limit, keeps the sum within total.
    // Example: with 4 messages, start 3 and limit 5, end = 3 + min(5, 1) = 4, so the page holds
    // one message.
    auto end = start + std::min(limit, total - start);
    // Copies the shared pointers, so the page refers to the same message objects as the input.
    return {messages.begin() + start, messages.begin() + end};
}

/// A multipart/alternative message with a text and an HTML body.
std::string alternativeMessage(const std::string& subject, const std::string& text, const std::string& html) {
    // The Message-ID and the boundary "ALT" are fixed, and text and html are inserted unescaped.
    // Callers must keep "--ALT" out of the bodies, or a part would end early.
    return "From: Sender <sender@example.com>\r\nTo: rcpt@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <alt@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n"
           "--ALT\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           text + "\r\n--ALT\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--ALT--\r\n";
}

// ---- Listing ----

/// Three messages in "inbox" (one of them then moved to the Trash), two in "work" (one read).
class ReadToolsStore : public testing::ToolRunnerFixture {
protected:
    // Five messages are stored before any changes, then i2 is trashed and w2 marked read. This
    // leaves four messages outside the Trash, three of them unread, in folders "inbox" and "work".
    void SetUp() override {
        storeMessage("i1");
        storeMessage("w1", "work");
        auto trashed = storeMessage("i2");
        storeMessage("i3");
        auto read = storeMessage("w2", "work");
        storage->moveToTrash(*trashed);
        storage->setReadState(read->id, true);
    }

    // The listing expectations are built from this. The tool's message order must therefore match
    // the order the store returns here.
    std::vector<MessagePtr> outsideTrash() { return storage->allMessages(false); }
};

// One row describes both the raw arguments and how the tool is expected to read them. The trailing
// fields are the interpretation, not a copy of the arguments.
struct ListCase {
    std::string name;
    std::string arguments;
    std::optional<std::string> mailbox = {}; ///< the filter the arguments ask for
    // True when the arguments are expected to read as an unread-only filter.
    bool unreadOnly = false;
    std::int64_t start = 0; ///< the start and limit the arguments read as
    // 25 is the page size expected when no usable limit is given.
    std::int64_t limit = 25;
};

// gtest prints a row with this on failure, showing its name and arguments instead of a byte dump.
void PrintTo(const ListCase& row, std::ostream* os) {
    *os << row.name << ": " << row.arguments;
}

class ListMessages : public ReadToolsStore, public ::testing::WithParamInterface<ListCase> {};

// Each row rebuilds the expected answer independently, from the same store the tool reads, and
// compares the encoded text byte for byte.
TEST_P(ListMessages, PagesTheFilteredListing) {
    const auto& row = GetParam();
    std::vector<MessagePtr> kept;
    for (const auto& message : outsideTrash()) {
        // The mailbox filter compares folder names exactly. "Work" keeps nothing here because the
        // folder is "work", and ".Trash" keeps nothing because trashed messages are already
        // excluded.
        if ((!row.mailbox || message->folder == *row.mailbox) && (!row.unreadOnly || !message->isRead))
            kept.push_back(message);
    }
    auto page = slice(kept, row.start, row.limit);
    // "mailboxes" stays inbox and work whatever the filter, and "total" counts the filtered list
    // before paging. "start" echoes the clamped start, not the raw argument.
    auto expected = JSONValue::object({{"mailboxes", JSONValue::strings({"inbox", "work"})},
                                       {"messages", summaries(page)},
                                       {"returned", page.size()},
                                       {"start", row.start},
                                       {"total", kept.size()}});
    auto result = call("list_messages", row.arguments);
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(textOf(result), expected.encoded());
}

// Strings holding integers are parsed, and limits above 200 are capped at 200. Negative start and
// limit fall back to 0 and 25. unread_only accepts "YES" as true but ignores the number 1.
// Arguments that are an array instead of an object read as all defaults.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListMessages,
    ::testing::Values(
        ListCase{.name = "Defaults", .arguments = "{}"},
        ListCase{.name = "LimitTwo", .arguments = R"({"limit":2})", .limit = 2},
        ListCase{.name = "StartInside", .arguments = R"({"start":3,"limit":5})", .start = 3, .limit = 5},
        ListCase{.name = "StartAtTotal", .arguments = R"({"start":4})", .start = 4},
        ListCase{.name = "StartHugeNumber", .arguments = R"({"start":1e300})", .start = int64Max},
        ListCase{.name = "StartAndLimitAtTheTop",
                 .arguments = R"({"start":"9223372036854775807","limit":"9223372036854775807"})",
                 .start = int64Max,
                 .limit = 200},
        ListCase{.name = "StartNearTheTop",
                 .arguments = R"({"start":9223372036854775707,"limit":200})",
                 .start = int64Max - 100,
                 .limit = 200},
        ListCase{.name = "LimitHugeNumber", .arguments = R"({"limit":1e300})", .limit = 200},
        ListCase{.name = "LimitHugeNegativeNumber", .arguments = R"({"limit":-1e300,"start":-1e300})"},
        ListCase{.name = "Mailbox", .arguments = R"({"mailbox":"work"})", .mailbox = "work"},
        ListCase{.name = "MailboxOtherCase", .arguments = R"({"mailbox":"Work"})", .mailbox = "Work"},
        ListCase{.name = "MailboxTrash", .arguments = R"({"mailbox":".Trash"})", .mailbox = ".Trash"},
        ListCase{.name = "UnreadOnlyText", .arguments = R"({"unread_only":"YES"})", .unreadOnly = true},
        ListCase{.name = "UnreadOnlyNumberIsAbsent", .arguments = R"({"unread_only":1})"},
        ListCase{.name = "FilteredStartNearTheTop",
                 .arguments = R"({"mailbox":"inbox","start":9223372036854775707,"limit":200})",
                 .mailbox = "inbox",
                 .start = int64Max - 100,
                 .limit = 200},
        ListCase{.name = "FilteredPage",
                 .arguments = R"({"unread_only":true,"start":1,"limit":1})",
                 .unreadOnly = true,
                 .start = 1,
                 .limit = 1},
        ListCase{.name = "ArgumentsArray", .arguments = R"([{"limit":1}])"}),
    [](const auto& info) { return info.param.name; });

// ---- Search ----

struct SearchCase {
    // Row name for gtest output.
    std::string name;
    // Raw JSON passed to search_messages.
    std::string arguments;
    // The query expected back verbatim: untrimmed, and empty when the query is absent or not a
    // string.
    std::string echoed;
    // Predicate over every stored message, trashed ones included; whatever it accepts, in store
    // order, is the expected hit list.
    std::function<bool(const EmailMessage&)> matches;
    std::int64_t start = 0;
    std::int64_t limit = 25;
};

// Shown by gtest when a row fails.
void PrintTo(const SearchCase& row, std::ostream* os) {
    *os << row.name << ": " << row.arguments;
}

class SearchMessages : public ReadToolsStore, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchMessages, PagesTheMatchesAndEchoesTheQuery) {
    const auto& row = GetParam();
    std::vector<MessagePtr> matching;
    // Passing true and letting each row's predicate decide lets one loop cover both the default
    // scope and queries that reach into the Trash.
    for (const auto& message : storage->allMessages(true)) {
        if (row.matches(*message))
            matching.push_back(message);
    }
    auto page = slice(matching, row.start, row.limit);
    auto expected = JSONValue::object({{"messages", summaries(page)},
                                       {"query", row.echoed},
                                       {"returned", page.size()},
                                       {"start", row.start},
                                       {"total", matching.size()}});
    // Only the text is compared here. A search that finds nothing is expected to be an ordinary
    // answer with total 0.
    EXPECT_EQ(textOf(call("search_messages", row.arguments)), expected.encoded());
}

// Default search scope: every message not in the Trash.
bool outside(const EmailMessage& message) {
    return !message.isInTrash();
}

// A blank, absent or non-string query matches everything outside the Trash. "in:trash" widens the
// scope to all five messages. A subject term alone does not reach the trashed i2, and
// "from:sender" is expected to match every message outside the Trash, paged from 1 by 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchMessages,
    ::testing::Values(
        SearchCase{.name = "Absent", .arguments = "{}", .echoed = "", .matches = outside},
        SearchCase{.name = "Blank", .arguments = R"({"query":"   "})", .echoed = "   ", .matches = outside},
        SearchCase{.name = "NotAString", .arguments = R"({"query":5})", .echoed = "", .matches = outside},
        SearchCase{.name = "InTrash",
                   .arguments = R"({"query":"in:trash"})",
                   .echoed = "in:trash",
                   .matches = [](const EmailMessage&) { return true; }},
        SearchCase{.name = "Unread",
                   .arguments = R"({"query":"is:unread"})",
                   .echoed = "is:unread",
                   .matches = [](const EmailMessage& m) { return outside(m) && !m.isRead; }},
        SearchCase{.name = "SubjectUntrimmed",
                   .arguments = R"({"query":" subject:w1 "})",
                   .echoed = " subject:w1 ",
                   .matches = [](const EmailMessage& m) { return m.subject == "w1"; }},
        SearchCase{.name = "TrashedSubjectNeedsTheKeyword",
                   .arguments = R"({"query":"subject:i2"})",
                   .echoed = "subject:i2",
                   .matches = [](const EmailMessage&) { return false; }},
        SearchCase{.name = "NoMatch",
                   .arguments = R"({"query":"zzqqxx"})",
                   .echoed = "zzqqxx",
                   .matches = [](const EmailMessage&) { return false; }},
        SearchCase{.name = "Paged",
                   .arguments = R"({"query":"from:sender","start":1,"limit":2})",
                   .echoed = "from:sender",
                   .matches = outside,
                   .start = 1,
                   .limit = 2},
        SearchCase{.name = "StartHuge",
                   .arguments = R"({"query":"","start":1e300})",
                   .echoed = "",
                   .matches = outside,
                   .start = int64Max}),
    [](const auto& info) { return info.param.name; });

// ---- Reading ----

using ReadTools = testing::ToolRunnerFixture;

// With nothing stored, the list and search tools answer zero counts. get_latest_message reports
// found:false without an error, while the tools that need a message fail on "latest".
TEST_F(ReadTools, EmptyStoreAnswers) {
    EXPECT_EQ(textOf(call("list_messages")),
              R"({"mailboxes":[],"messages":[],"returned":0,"start":0,"total":0})");
    EXPECT_EQ(textOf(call("search_messages")),
              R"({"messages":[],"query":"","returned":0,"start":0,"total":0})");
    auto latest = call("get_latest_message");
    EXPECT_FALSE(latest.isError);
    EXPECT_EQ(textOf(latest),
              R"({"found":false,"note":"No messages have been captured yet. Use wait_for_message )"
              R"(to block until one arrives."})");
    // The same missing-message text is expected from each of the four tools, so any change to it
    // must be made in one place.
    for (const char* tool : {"get_message", "get_raw_message", "get_attachment", "extract_links"}) {
        SCOPED_TRACE(tool);
        auto result = call(tool, R"({"id":"latest"})");
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(textOf(result), noMessage("latest"));
    }
}

// The three tools below treat a missing or non-string id as a usage error. extract_links accepts
// those arguments and answers from a message.
TEST_F(ReadTools, IdArgumentsOfTheThreeRequiringToolsAgainstExtractLinks) {
    storeMessage("only");
    struct Row {
        const char* arguments;
        std::string
            required;      ///< the answer of get_message, get_raw_message, get_attachment ("<tool>" inserted)
        std::string links; ///< the answer of extract_links ("" when it finds the message)
    };
    // An empty string splits the two groups: the required tools still call it a missing id, while
    // extract_links looks it up and reports no message with id "".
    const std::vector<Row> rows = {
        {"{}", "<tool> needs an \"id\": a message UUID, or \"latest\".", ""},
        {R"({"id":42})", "<tool> needs an \"id\": a message UUID, or \"latest\".", ""},
        {R"({"id":""})", "<tool> needs an \"id\": a message UUID, or \"latest\".", noMessage("")},
        {R"({"id":"nope"})", noMessage("nope"), noMessage("nope")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        for (std::string tool : {"get_message", "get_raw_message", "get_attachment"}) {
            auto expected = row.required;
            // "<tool>" is six characters, hence the 6. The placeholder lets one row serve all
            // three tool names.
            if (auto at = expected.find("<tool>"); at != std::string::npos)
                expected.replace(at, 6, tool);
            auto result = call(tool, row.arguments);
            EXPECT_TRUE(result.isError) << tool;
            EXPECT_EQ(textOf(result), expected) << tool;
        }
        auto links = call("extract_links", row.arguments);
        // An error is expected exactly when the row gives extract_links an answer text, so an
        // empty string in the row means success.
        EXPECT_EQ(links.isError, !row.links.empty());
        if (!row.links.empty()) {
            EXPECT_EQ(textOf(links), row.links);
        }
    }
}

TEST_F(ReadTools, GetMessageRendersThenMarksRead) {
    auto stored = storeMessage("Hello");
    auto headers = RawHeaderReader::read(root / stored->rawDataRelativePath);
    // The expected detail is rendered from the unread record with a 2000-character body budget,
    // the default when no max_body_chars is given.
    auto unread = MCPMessageJSON::detail(**storage->fullMessage(stored->id), headers, 2000).encoded();
    auto first = call("get_message", R"({"id":")" + stored->id.string() + R"("})");
    EXPECT_FALSE(first.isError);
    EXPECT_EQ(textOf(first), unread);
    EXPECT_NE(unread.find(R"("read":false)"), std::string::npos);
    // The first read is expected to mark the message read and report exactly one data change.
    EXPECT_EQ(*dataChanges, 1);

    auto nowRead = storage->fullMessage(stored->id);
    ASSERT_TRUE(nowRead && (*nowRead)->isRead);
    // "LATEST" in upper case resolves too, and the answer now reflects the read flag.
    EXPECT_EQ(textOf(call("get_message", R"({"id":"LATEST"})")),
              MCPMessageJSON::detail(**nowRead, headers, 2000).encoded());
    // A second get_message on an already read message must not signal another change.
    EXPECT_EQ(*dataChanges, 1) << "a read message is left alone";
}

TEST_F(ReadTools, BodyBudgetComesFromTheArguments) {
    // A 300-character body is longer than every budget below except the capped ones, so each
    // budget visibly cuts it.
    auto stored = storage->store(plainMessage("Long", std::string(300, 'x')), "s@example.com",
                                 {"r@example.com"}, "inbox");
    auto headers = RawHeaderReader::read(root / stored->rawDataRelativePath);
    // 0 falls back to the default 2000, the string "7" is parsed, and 1e300 is capped at 200000.
    for (auto [arguments, budget] :
         std::vector<std::pair<std::string, std::int64_t>>{{R"({"max_body_chars":100})", 100},
                                                           {R"({"max_body_chars":0})", 2000},
                                                           {R"({"max_body_chars":"7"})", 7},
                                                           {R"({"max_body_chars":1e300})", 200000}}) {
        SCOPED_TRACE(arguments);
        // Fetched on each pass because the first call marks the message read, and the expected
        // detail must match the record as it now stands.
        auto current = storage->fullMessage(stored->id);
        ASSERT_TRUE(current);
        EXPECT_EQ(textOf(call("get_latest_message", arguments)),
                  MCPMessageJSON::detail(**current, headers, budget).encoded());
    }
}

// An explicit id still reaches a trashed message. "latest", in both get_message and
// get_latest_message, skips it and resolves to the newest message outside the Trash.
TEST_F(ReadTools, TrashedMessageByIdButNotAsLatest) {
    auto kept = storeMessage("kept");
    auto trashed = storeMessage("trashed");
    storage->moveToTrash(*trashed);
    auto byID = call("get_message", R"({"id":")" + trashed->id.string() + R"("})");
    EXPECT_NE(textOf(byID).find(R"("subject":"trashed")"), std::string::npos);
    EXPECT_NE(textOf(call("get_message", R"({"id":"latest"})")).find(R"("subject":"kept")"),
              std::string::npos);
    EXPECT_NE(textOf(call("get_latest_message")).find(R"("subject":"kept")"), std::string::npos);
}

// The mailbox filter of get_latest_message compares names exactly, so "Inbox" and "" find nothing.
// That is answered as found:false with a note quoting the name, not as an error.
TEST_F(ReadTools, LatestInAMailboxComparesExactly) {
    storeMessage("in inbox");
    EXPECT_NE(textOf(call("get_latest_message", R"({"mailbox":"inbox"})")).find(R"("subject":"in inbox")"),
              std::string::npos);
    for (const char* name : {"Inbox", ""}) {
        SCOPED_TRACE(name);
        auto result = call("get_latest_message", JSONValue::object({{"mailbox", name}}).encoded());
        EXPECT_FALSE(result.isError);
        EXPECT_EQ(
            textOf(result),
            JSONValue::object({{"found", false},
                               {"note", "No messages have been captured in mailbox \"" + std::string(name) +
                                            "\" yet. Use wait_for_message to block until "
                                            "one arrives."}})
                .encoded());
    }
}

TEST_F(ReadTools, ReadMarkKeepsATagSetAfterRendering) {
    auto rendered = storeMessage("tagged meanwhile");
    storage->addTags(*rendered, {"late"});
    // The copy the tool rendered predates the tag; the mark must not write that copy back.
    runner.messageDetailResult(*rendered, MCPArguments(JSONValue()));
    auto now = storage->message(rendered->id);
    // The read mark must land on the current record: read is set and the tag added after
    // storeMessage survives.
    EXPECT_TRUE(now->isRead);
    EXPECT_EQ(now->tags(), std::vector<std::string>{"late"});
}

TEST_F(ReadTools, ReadMarkDoesNotBringBackADeletedMessage) {
    auto rendered = storeMessage("deleted meanwhile");
    // Captured before deletion, because the record's path is the only way to name the directory
    // afterwards.
    auto directory = (root / rendered->rawDataRelativePath).parent_path();
    storage->deletePermanently(*rendered);
    // Its bodies are gone with it, so there is nothing to show and nothing to mark.
    auto result = runner.messageDetailResult(*rendered, MCPArguments(JSONValue()));
    EXPECT_TRUE(result.isError);
    // The failure uses the shared no-message text, the same one an unknown id produces.
    EXPECT_EQ(textOf(result), MCPToolRunner::noMessageText(rendered->id.string()));
    EXPECT_EQ(storage->message(rendered->id), nullptr);
    EXPECT_FALSE(fs::exists(directory));
    // Reloading the index checks that the failed render wrote no record back, not just that memory
    // lacks it.
    storage->reloadIndex();
    EXPECT_EQ(storage->message(rendered->id), nullptr);
}

// ---- Server status ----

TEST_F(ReadTools, ServerStatusCountsOutsideTheTrashAndListsItLast) {
    // Array arguments are ignored. With an empty store every count is zero, and the ports, version
    // and store path come from the fixture.
    EXPECT_EQ(
        textOf(call("server_status", "[1]")),
        R"({"api_port":8025,"mailboxes":[],"messages":0,"smtp_port":1025,"smtp_running":true,"store_path":)" +
            JSONValue(root.string()).encoded() + R"(,"unread":0,"version":"1.0","waiting_calls":0})");

    // Stores one unread message in inbox, one read message in "Work", and one unread message moved
    // to the Trash.
    storeMessage("a");
    auto read = storeMessage("b", "Work");
    storage->setReadState(read->id, true);
    storage->moveToTrash(*storeMessage("c"));
    // An open subscription on the bus is expected to show as one waiting call.
    auto subscription = bus->subscribe();
    // Top-level messages and unread exclude the Trash (2 and 1), while the Trash itself is listed
    // last with its own counts.
    EXPECT_EQ(
        textOf(call("server_status")),
        R"({"api_port":8025,"mailboxes":[{"messages":1,"name":"inbox","unread":1},{"messages":1,"name":)"
        R"("Work","unread":0},{"messages":1,"name":".Trash","unread":1}],"messages":2,"smtp_port":1025,)"
        R"("smtp_running":true,"store_path":)" +
            JSONValue(root.string()).encoded() + R"(,"unread":1,"version":"1.0","waiting_calls":1})");
    // Dropping the subscription leaves no waiting call behind for the fixture.
    bus->unsubscribe(subscription.id);
}

// ---- Raw source ----

/// `text` (ASCII) cut to `characters` user-perceived characters, CR LF counting as one.
std::string asciiPrefix(const std::string& text, std::size_t characters) {
    // Walks forward one character at a time, taking CR LF as a single step. Example: "a\r\nb" cut
    // to 2 characters advances 1 then 2 and returns "a\r\n". It stops early at the end of the
    // text.
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < characters && at < text.size(); ++taken)
        at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    return text.substr(0, at);
}

std::size_t asciiCharacters(const std::string& text) {
    // Non-overlapping CR LF pairs are counted once each and subtracted from the byte size.
    // Example: "a\r\nb" is 4 bytes with one pair, so 3 characters.
    std::size_t lineEnds = 0;
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lineEnds;
    return text.size() - lineEnds;
}

struct RawCase {
    std::string name;
    std::string arguments; ///< "{ID}" stands for the message's id
    // The number of characters the answer is expected to keep.
    std::size_t budget;
};

void PrintTo(const RawCase& row, std::ostream* os) {
    *os << row.name << ": " << row.arguments;
}

class GetRawMessage : public testing::ToolRunnerFixture, public ::testing::WithParamInterface<RawCase> {};

TEST_P(GetRawMessage, CutsToTheBudgetCountingLineEndsAsOne) {
    std::string body;
    // 2500 lines of 11 characters give 27500 characters of body, more than the 20000 default
    // budget but less than the 30000 and 200000 budgets.
    for (int line = 0; line < 2500; ++line)
        body += "0123456789\r\n"; // 11 characters a line
    auto raw = plainMessage("Raw", body);
    auto stored = storage->store(raw, "s@example.com", {"r@example.com"}, "inbox");
    auto arguments = GetParam().arguments;
    // Rows that use "latest" have no placeholder, and find leaves them alone.
    if (auto at = arguments.find("{ID}"); at != std::string::npos)
        arguments.replace(at, 4, stored->id.string());

    const auto total = asciiCharacters(raw);
    ASSERT_GT(total, 25000u);
    // A budget at or above the whole source leaves it untruncated.
    const bool truncated = GetParam().budget < total;
    // Left empty when nothing is cut, so total_chars appears in the expected answer only for
    // truncated sources.
    std::optional<JSONValue> totalChars;
    if (truncated)
        totalChars = JSONValue(total);
    auto expected = MCPMessageJSON::compact({{"id", JSONValue(stored->id.string())},
                                             {"raw", JSONValue(asciiPrefix(raw, GetParam().budget))},
                                             {"size_bytes", JSONValue(raw.size())},
                                             {"total_chars", std::move(totalChars)},
                                             {"truncated", JSONValue(truncated)}});
    auto result = call("get_raw_message", arguments);
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(textOf(result), expected.encoded());
}

// Zero, negative or unparsable budgets, and strings beyond 64 bits, fall back to 20000. A numeric
// 12.9 truncates to 12, but the strings "12.9" and " 12" are not accepted. 1e300 caps at 200000,
// which here covers the whole source.
INSTANTIATE_TEST_SUITE_P(
    Rows, GetRawMessage,
    ::testing::Values(RawCase{"Default", R"({"id":"{ID}"})", 20000},
                      RawCase{"Zero", R"({"id":"{ID}","max_chars":0})", 20000},
                      RawCase{"Negative", R"({"id":"{ID}","max_chars":-3})", 20000},
                      RawCase{"DecimalString", R"({"id":"{ID}","max_chars":"30000"})", 30000},
                      RawCase{"Fraction", R"({"id":"{ID}","max_chars":12.9})", 12},
                      RawCase{"FractionString", R"({"id":"{ID}","max_chars":"12.9"})", 20000},
                      RawCase{"PaddedString", R"({"id":"{ID}","max_chars":" 12"})", 20000},
                      RawCase{"HugeNumber", R"({"id":"latest","max_chars":1e300})", 200000},
                      RawCase{"HugeNegative", R"({"id":"LATEST","max_chars":-1e300})", 20000},
                      RawCase{"BeyondSixtyFourBits", R"({"id":"{ID}","max_chars":"99999999999999999999"})",
                              20000}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReadTools, RawSourceRepairsInvalidBytesAndCountsStoredBytes) {
    // The literal is split so that the b is not swallowed into the \xFF hex escape, which would
    // otherwise continue through any following hex digit.
    auto raw = plainMessage("Bytes", "a\xFF"
                                     "b\r\n");
    auto stored = storage->store(raw, "s@example.com", {"r@example.com"}, "inbox");
    auto expected = raw;
    // The invalid byte is expected as the three UTF-8 bytes of U+FFFD in the text, while
    // size_bytes still reports the original length.
    expected.replace(expected.find('\xFF'), 1, "\xEF\xBF\xBD");
    EXPECT_EQ(textOf(call("get_raw_message", R"({"id":"latest"})")),
              JSONValue::object({{"id", stored->id.string()},
                                 {"raw", JSONValue(expected)},
                                 {"size_bytes", raw.size()},
                                 {"truncated", false}})
                  .encoded());
}

TEST_F(ReadTools, RawSourceLinkedOutsideTheStoreIsRefusedWithItsReason) {
    auto stored = storeMessage("Linked");
    // Written in the fixture's temporary directory, away from the message's own folder.
    const std::filesystem::path secret = directory.path() / "secret.eml";
    std::ofstream(secret) << "Subject: secret\r\n\r\nnot for the agent\r\n";
    const std::filesystem::path raw = root / stored->rawDataRelativePath;
    std::filesystem::remove(raw);
    // The raw file is replaced by a link of the same name, so the record's path is unchanged and
    // only the file type differs.
    std::filesystem::create_symlink(secret, raw);
    auto result = call("get_raw_message", R"({"id":"latest"})");
    EXPECT_TRUE(result.isError);
    // The refusal names the reason rather than failing silently.
    EXPECT_EQ(textOf(result), "The stored source for message " + stored->id.string() +
                                  " was refused: it is a symbolic link, which the store does not follow.");
}

// ---- Attachments ----

class GetAttachment : public testing::ToolRunnerFixture {
protected:
    void SetUp() override {
        // 100000 bytes filled with i*7+3. Because 7 is odd, the low byte cycles through all 256
        // values, so the content is far from valid UTF-8.
        std::string big(100000, '\0');
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 7 + 3);
        // a.txt holds "café" in UTF-8 (five bytes), the second attachment is literally named "2",
        // and big.bin carries a content id.
        stored = storage->store(multipartMessage("Files", {{"a.txt", "caf\xC3\xA9", ""},
                                                           {"2", "named like a part id", ""},
                                                           {"big.bin", big, "cid-1"}}),
                                "s@example.com", {"r@example.com"}, "inbox");
        bigContent = big;
        // ASSERT in SetUp stops the test, so later tests may index all three attachments.
        ASSERT_EQ(stored->attachments.size(), 3u);
    }

    // members is raw JSON text spliced after the id, so callers pass already-quoted member pairs.
    std::string arguments(const std::string& members) const {
        return R"({"id":")" + stored->id.string() + "\"" + (members.empty() ? "" : "," + members) + "}";
    }

    // size is the attachment's full stored size, independent of how many bytes the answer carries.
    std::string content(const EmailAttachment& attachment, std::int64_t size, bool truncated,
                        const std::string& encoding, const std::string& text) const {
        return JSONValue::object({{"content", text},
                                  {"encoding", encoding},
                                  {"filename", attachment.fileName},
                                  {"mime_type", attachment.mimeType},
                                  {"part_id", attachment.partID},
                                  {"size_bytes", size},
                                  {"truncated", truncated}})
            .encoded();
    }

    MessagePtr stored;
    std::string bigContent;
};

TEST_F(GetAttachment, ListsWithoutAName) {
    // With no usable name the tool is expected to list every attachment, in stored order, through
    // MCPMessageJSON::attachment.
    JSONValue::Array listing;
    for (const auto& attachment : stored->attachments)
        listing.push_back(MCPMessageJSON::attachment(attachment));
    auto expected =
        JSONValue::object({{"attachments", JSONValue(listing)}, {"id", stored->id.string()}}).encoded();
    EXPECT_EQ(textOf(call("get_attachment", arguments(""))), expected);
    // An empty name and a non-string name both fall back to the listing.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"")"))), expected);
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":3)"))), expected);

    auto plain = storeMessage("no files");
    // A message without attachments still lists, with an empty array.
    EXPECT_EQ(textOf(call("get_attachment", R"({"id":")" + plain->id.string() + R"("})")),
              R"({"attachments":[],"id":")" + plain->id.string() + R"("})");
}

TEST_F(GetAttachment, ChoosesByNameThenPartIdPerAttachment) {
    const auto& first = stored->attachments[0];
    // Guards the premise: the lookup value "2" must be both this part id and the next file name
    // for the tie-break to be tested.
    ASSERT_EQ(first.partID, "2");
    ASSERT_EQ(stored->attachments[1].fileName, "2");
    // "2" is the first attachment's part id and the second one's name: the first in stored order wins.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"2")"))),
              content(first, 5, false, "base64", encodeBase64("caf\xC3\xA9")));
    // The file name reaches the same attachment; both answers default to base64 here.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"a.txt")"))),
              content(first, 5, false, "base64", encodeBase64("caf\xC3\xA9")));
}

TEST_F(GetAttachment, RefusesUnknownNamesListingWhatThereIs) {
    // Names compare case-sensitively. The refusal lists the file names in stored order.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"A.TXT")"))),
              "Message " + stored->id.string() +
                  " has no attachment named \"A.TXT\". It has: a.txt, 2, big.bin.");
    auto plain = storeMessage("no files");
    auto result = call("get_attachment", R"({"id":")" + plain->id.string() + R"(","attachment":"c.pdf"})");
    // Unknown names are errors, and a message with no attachments says so instead of listing an
    // empty set.
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(textOf(result),
              "Message " + plain->id.string() + " has no attachment named \"c.pdf\". It has no attachments.");
}

TEST_F(GetAttachment, ReadsOnlyTheBudget) {
    const auto& big = stored->attachments[2];
    // Without max_bytes only the first 65536 bytes are returned and marked truncated, while
    // size_bytes stays at 100000.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"big.bin")"))),
              content(big, 100000, true, "base64", encodeBase64(bigContent.substr(0, 65536))));
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"big.bin","max_bytes":5000000)"))),
              content(big, 100000, false, "base64", encodeBase64(bigContent)));
    // A numeric string budget is parsed: "10" returns ten bytes.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"big.bin","max_bytes":"10")"))),
              content(big, 100000, true, "base64", encodeBase64(bigContent.substr(0, 10))));
}

TEST_F(GetAttachment, TextFormRepairsACutCharacter) {
    const auto& text = stored->attachments[0];
    // "TEXT" forces the text form whatever its case. Four bytes keep "caf" plus 0xC3, the first
    // half of é, and that lone byte becomes U+FFFD.
    EXPECT_EQ(
        textOf(call("get_attachment", arguments(R"("attachment":"a.txt","encoding":"TEXT","max_bytes":4)"))),
        content(text, 5, true, "text", "caf\xEF\xBF\xBD"));
    // With the whole five bytes the é is intact.
    EXPECT_EQ(textOf(call("get_attachment", arguments(R"("attachment":"a.txt","encoding":"Text")"))),
              content(text, 5, false, "text", "caf\xC3\xA9"));
}

struct FormCase {
    const char* name;
    // No value means the encoding argument is absent.
    std::optional<std::string> encoding;
    std::string mimeType;
    bool isText;
};

void PrintTo(const FormCase& row, std::ostream* os) {
    *os << row.name;
}

// attachmentIsText is static, so these rows need no store fixture.
class AttachmentForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(AttachmentForm, ForcedOrByType) {
    EXPECT_EQ(MCPToolRunner::attachmentIsText(GetParam().encoding, GetParam().mimeType), GetParam().isText);
}

// "text" and "base64" force the form case-insensitively. "auto", "hex" and an untrimmed " text"
// defer to the type. The type test ignores case and parameters: application/json and jsonl,
// xhtml+xml and svg+xml count as text, while atom+xml and pdf do not.
INSTANTIATE_TEST_SUITE_P(
    Rows, AttachmentForm,
    ::testing::Values(FormCase{"TextCSVAnyCase", std::nullopt, "Text/CSV", true},
                      FormCase{"ImagePNG", std::nullopt, "image/png", false},
                      FormCase{"ImageForcedText", "TEXT", "image/png", true},
                      FormCase{"TextForcedBase64", "base64", "text/plain", false},
                      FormCase{"AutoIsAutomatic", "auto", "application/json", true},
                      FormCase{"HexIsAutomatic", "hex", "image/png", false},
                      FormCase{"UntrimmedIsAutomatic", " text", "image/png", false},
                      FormCase{"WithParameters", std::nullopt, "text/plain; charset=utf-8", true},
                      FormCase{"LongerSubtype", std::nullopt, "application/jsonl", true},
                      FormCase{"XHTML", std::nullopt, "application/xhtml+xml", true},
                      FormCase{"SVG", std::nullopt, "image/svg+xml", true},
                      FormCase{"XMLSuffixIsNotAPrefix", std::nullopt, "application/atom+xml", false},
                      FormCase{"PDF", std::nullopt, "application/pdf", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Links ----

class ExtractLinks : public testing::ToolRunnerFixture {
protected:
    void SetUp() override {
        // The text part names two URLs, the second followed by a period. The HTML part links the
        // account page twice and includes an image.
        stored = storage->store(
            alternativeMessage("Links", "Visit https://example.test/account or https://example.test/plain.",
                               R"(<a href="https://example.test/reset-password?t=1">Go</a> )"
                               R"(<a href="https://example.test/account">Reset your password</a> )"
                               R"(<img src="https://example.test/logo.png"> )"
                               R"(<a href="https://example.test/account">again</a>)"),
            "s@example.com", {"r@example.com"}, "inbox");
    }

    // Builds the expected answer text with count equal to the number of link objects given.
    std::string answer(const std::vector<std::string>& links) const {
        std::string joined;
        for (const auto& link : links)
            joined += (joined.empty() ? "" : ",") + link;
        return R"({"count":)" + std::to_string(links.size()) + R"(,"id":")" + stored->id.string() +
               R"(","links":[)" + joined + R"(],"subject":"Links"})";
    }

    MessagePtr stored;
};

const std::string resetLink =
    R"({"source":"html","text":"Go","url":"https://example.test/reset-password?t=1"})";
const std::string accountLink =
    R"({"source":"html","text":"Reset your password","url":"https://example.test/account"})";
const std::string againLink = R"({"source":"html","text":"again","url":"https://example.test/account"})";
// Images are marked with image:true and have no text member.
const std::string logoLink = R"({"image":true,"source":"html","url":"https://example.test/logo.png"})";
const std::string textAccountLink = R"({"source":"text","url":"https://example.test/account"})";
// The trailing period of the text part is not part of the URL.
const std::string plainLink = R"({"source":"text","url":"https://example.test/plain"})";

// Link objects are expected HTML first, then text, in document order within each part.
TEST_F(ExtractLinks, ArgumentsChooseFilterAndForm) {
    struct Row {
        const char* arguments;
        std::vector<std::string> links;
    };
    // By default repeated URLs keep their first occurrence and images are left out. A non-string
    // id falls back to a message, and "maybe" leaves both flags at their defaults. contains
    // matches case-insensitively on URL or text. Empty means no filter, and no match is an empty
    // list, not an error.
    const std::vector<Row> rows = {
        {"{}", {resetLink, accountLink, plainLink}},
        {R"({"id":7})", {resetLink, accountLink, plainLink}},
        {R"({"include_images":"maybe","unique":"maybe"})", {resetLink, accountLink, plainLink}},
        {R"({"include_images":"YES"})", {resetLink, accountLink, logoLink, plainLink}},
        {R"({"unique":false})", {resetLink, accountLink, againLink, textAccountLink, plainLink}},
        {R"({"contains":"RESET"})", {resetLink, accountLink}},
        {R"({"contains":""})", {resetLink, accountLink, plainLink}},
        {R"({"contains":"PLAIN"})", {plainLink}},
        {R"({"contains":"nowhere"})", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto result = call("extract_links", row.arguments);
        EXPECT_FALSE(result.isError);
        EXPECT_EQ(textOf(result), answer(row.links));
    }
}

// ---- Files outside a message's directory ----

struct ContainmentCase {
    // Row name for gtest output.
    std::string name;
    /// Points the record's raw path or first attachment path somewhere; gets the store root, the
    /// message's directory (relative) and a directory outside the store.
    std::function<void(EmailMessage&, const fs::path&, const std::string&, const fs::path&)> edit;
    // Whether get_raw_message is expected to succeed on the edited record.
    bool rawReadable;
    // Whether get_attachment on a.txt is expected to succeed.
    bool attachmentReadable;
    /// Why the store refuses the raw source, as the answer says it.
    std::string rawRefusal = "";
};

void PrintTo(const ContainmentCase& row, std::ostream* os) {
    *os << row.name;
}

class StoredFileContainment : public testing::ToolRunnerFixture,
                              public ::testing::WithParamInterface<ContainmentCase> {};

// Marker for bytes that lie outside the message's directory; it must appear in no answer.
const std::string foreign = "FOREIGN-BYTES";

TEST_P(StoredFileContainment, ReadsOnlyBelowTheMessageDirectory) {
    // Placed in the fixture's temporary directory, where edited paths can be aimed from outside
    // the message's own folder.
    const fs::path outsideDirectory = directory.path() / "outside";
    fs::create_directories(outsideDirectory);
    // Shaped as a message whose sender is the marker, so a raw or header read that escaped would
    // show it.
    testing::writeFileText(outsideDirectory / "secret.txt", "From: " + foreign + "\r\n\r\n" + foreign);
    // A second message whose attachment also holds the marker, for rows that borrow its stored
    // path.
    auto other = storage->store(multipartMessage("Other", {{"b.txt", foreign, ""}}), "s@example.com",
                                {"r@example.com"}, "inbox");
    auto stored = storage->store(multipartMessage("Mine", {{"a.txt", "mine", ""}}), "s@example.com",
                                 {"r@example.com"}, "inbox");
    ASSERT_EQ(other->attachments.size(), 1u);
    // The message's directory relative to the store root, handed to rows that build paths inside
    // it.
    const std::string messageDirectory = fs::path(stored->rawDataRelativePath).parent_path().string();

    // The edit works on a copy, so stored keeps the original paths.
    EmailMessage edited = *stored;
    GetParam().edit(edited, root, messageDirectory, outsideDirectory);
    // "{OTHER}" is a placeholder because the row lambdas never see the other message.
    if (edited.attachments[0].storage.relativePath == "{OTHER}")
        edited.attachments[0].storage.relativePath = other->attachments[0].storage.relativePath;
    // Into the index as given: a load would put the paths back where the message lies.
    storage->save(edited);

    const std::string id = stored->id.string();
    auto raw = call("get_raw_message", R"({"id":")" + id + R"("})");
    auto attachment = call("get_attachment", R"({"id":")" + id + R"(","attachment":"a.txt"})");
    auto detail = call("get_message", R"({"id":")" + id + R"("})");
    // Whatever each call returns, no answer may contain the marker bytes.
    for (const auto* result : {&raw, &attachment, &detail})
        EXPECT_EQ(textOf(*result).find(foreign), std::string::npos) << textOf(*result);

    // An error is expected exactly when the row marks the raw source unreadable.
    EXPECT_EQ(raw.isError, !GetParam().rawReadable) << textOf(raw);
    if (!GetParam().rawReadable) {
        EXPECT_EQ(textOf(raw),
                  "The stored source for message " + id + " was refused: " + GetParam().rawRefusal + ".");
        // Without a raw path of the store's shape the message has no directory, so not even its
        // bodies can be found and the call fails; otherwise the header block reads as empty and
        // the sender falls back to the envelope.
        if (detail.isError)
            EXPECT_EQ(textOf(detail), "get_message failed: record has no message directory");
        else
            EXPECT_NE(textOf(detail).find(R"("from":"s@example.com")"), std::string::npos) << textOf(detail);
    }
    EXPECT_EQ(attachment.isError, !GetParam().attachmentReadable) << textOf(attachment);
    if (!GetParam().attachmentReadable) {
        // One text is expected for every reason an attachment is refused.
        EXPECT_EQ(textOf(attachment), "The stored bytes for attachment \"a.txt\" could not be read.");
    }
}

void makeFIFO(const fs::path& path) {
    // Mode 0600 limits the pipe to the owner. A failed ASSERT here records the failure but returns
    // only from this helper.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// Paths that leave the message folder make both the raw source and the attachment unreadable. A
// raw symlink or FIFO inside the folder is refused while the attachment stays readable, and
// attachment edits only affect get_attachment.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoredFileContainment,
    ::testing::Values(
        ContainmentCase{"Untouched", [](auto&, auto&, auto&, auto&) {}, true, true},
        ContainmentCase{
            "RawUpward",
            [](EmailMessage& m, auto&, auto&, auto&) { m.rawDataRelativePath = "../outside/secret.txt"; },
            false, false, "its path leaves its message folder"},
        ContainmentCase{"RawAbsolute",
                        [](EmailMessage& m, auto&, auto&, const fs::path& outside) {
                            // An absolute path outside the store, in place of a relative one.
                            m.rawDataRelativePath = (outside / "secret.txt").string();
                        },
                        false, false, "its path leaves its message folder"},
        ContainmentCase{"RawThroughParent",
                        [](EmailMessage& m, auto&, const std::string& dir, auto&) {
                            // Starts with the message's directory but climbs out with "..", so it
                            // must be judged on where it ends up, not on its prefix.
                            m.rawDataRelativePath = dir + "/../../../outside/secret.txt";
                        },
                        false, false, "its path leaves its message folder"},
        ContainmentCase{
            "RawSymlinkOut",
            [](EmailMessage& m, const fs::path& root, const std::string& dir, const fs::path& outside) {
                // The link itself lies inside the message directory, so only following it would
                // reach the outside file.
                fs::create_symlink(outside / "secret.txt", root / dir / "link.eml");
                m.rawDataRelativePath = dir + "/link.eml";
            },
            false, true, "it is a symbolic link, which the store does not follow"},
        ContainmentCase{"RawFIFO",
                        [](EmailMessage& m, const fs::path& root, const std::string& dir, auto&) {
                            // A pipe in the folder has a path that stays inside, but it is refused
                            // as not a regular file; opening it for reading would wait for a
                            // writer.
                            makeFIFO(root / dir / "pipe.eml");
                            m.rawDataRelativePath = dir + "/pipe.eml";
                        },
                        false, true, "it is not a regular file"},
        ContainmentCase{
            "AttachmentOfAnotherMessage",
            [](EmailMessage& m, auto&, auto&, auto&) { m.attachments[0].storage.relativePath = "{OTHER}"; },
            true, false},
        ContainmentCase{"AttachmentAbsolute",
                        [](EmailMessage& m, auto&, auto&, const fs::path& outside) {
                            // An attachment path that is absolute and lies outside the store.
                            m.attachments[0].storage.relativePath = (outside / "secret.txt").string();
                        },
                        true, false},
        ContainmentCase{"AttachmentThroughParent",
                        [](EmailMessage& m, auto&, const std::string& dir, auto&) {
                            // Begins under the message's Attachments folder and climbs out through
                            // "..".
                            m.attachments[0].storage.relativePath =
                                dir + "/Attachments/../../../../outside/secret.txt";
                        },
                        true, false},
        ContainmentCase{
            "AttachmentSymlinkOut",
            [](EmailMessage& m, const fs::path& root, const std::string& dir, const fs::path& outside) {
                // Links a directory, not a file, so the escape happens at an intermediate
                // component of the path.
                fs::create_symlink(outside, root / dir / "Attachments" / "out");
                m.attachments[0].storage.relativePath = dir + "/Attachments/out/secret.txt";
            },
            true, false},
        ContainmentCase{"AttachmentFIFO",
                        [](EmailMessage& m, const fs::path& root, const std::string& dir, auto&) {
                            // A pipe where the attachment's bytes should be, refused as
                            // unreadable.
                            makeFIFO(root / dir / "Attachments" / "pipe");
                            m.attachments[0].storage.relativePath = dir + "/Attachments/pipe";
                        },
                        true, false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace postlark

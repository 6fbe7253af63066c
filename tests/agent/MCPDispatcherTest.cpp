// MCPDispatcherTest.cpp - the agent protocol's answers to each method, with exact reply bytes.
#include "agent/MCPDispatcher.hpp"

#include "agent/MCPToolDefinition.hpp"
#include "store/EmailStorageTestSupport.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <ostream>
#include <string>

namespace postlark {
namespace {

/// The reply text of the request in `body`, or "none" when it gets no reply.
std::string replyTo(const std::string& body) {
    // Bodies without an id still parse as requests, since their rows expect a reply or "none".
    // Anything else fails the test, and the empty string it returns matches no row.
    auto incoming = JSONRPC::parse(body);
    auto* request = std::get_if<JSONRPC::Request>(&incoming);
    if (!request) {
        ADD_FAILURE() << "not a request: " << body;
        return "";
    }
    // Tools run over an empty store.
    testing::TemporaryDirectory directory;
    auto storage = std::make_shared<EmailStorage>(directory.path() / "store");
    auto context = std::make_shared<APIContext>(storage, 1025, "9.9", nullptr, nullptr);
    // The tool runner is given nullptr for its last two arguments. The only tool the rows call,
    // extract_links, answers from the empty store.
    MCPDispatcher server{MCPToolRunner{context, nullptr, nullptr}, std::make_shared<MCPSessionStore>(),
                         "9.9"};
    // handle is a coroutine, so it is spawned onto a private io_context. run returns once the
    // coroutine completes and its handler has stored either the exception or the optional reply.
    asio::io_context loop;
    std::optional<JSONValue> reply;
    std::exception_ptr failure;
    asio::co_spawn(loop, server.handle(std::move(*request)),
                   [&](std::exception_ptr error, std::optional<JSONValue> value) {
                       failure = error;
                       reply = std::move(value);
                   });
    loop.run();
    // A thrown exception fails the test. An empty optional means the method sends no reply, which
    // the rows spell as "none".
    if (failure) {
        ADD_FAILURE() << "handle threw";
        return "";
    }
    return reply ? reply->encoded() : "none";
}

// In every expected reply the members appear in sorted key order (error, id, jsonrpc or id,
// jsonrpc, result), because encoded writes them that way and the comparison is byte for byte.
struct DispatchCase {
    std::string name;
    std::string body;
    std::string reply;
};

void PrintTo(const DispatchCase& row, std::ostream* os) {
    *os << row.name << ": " << row.body;
}

class MCPDispatcherDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(MCPDispatcherDispatch, RepliesExactly) {
    EXPECT_EQ(replyTo(GetParam().body), GetParam().reply);
}

// This is the shared tail of each -32601 message. It also closes the message string and the error
// object, so rows only append the id and jsonrpc members after it.
const std::string unsupported =
    R"(is not supported. This server implements initialize, notifications/initialized, ping, tools/list and tools/call."})";
// This is the opening of every -32602 reply given when the name is missing, empty or not a string.
// Rows append the id and jsonrpc members to it.
const std::string needsName = R"({"error":{"code":-32602,"message":"tools/call requires a \"name\"."},)";
// Calling a known tool on the empty store is not a protocol error. It is a normal result whose
// isError is true and whose text explains that no message matches "latest".
const std::string noMessageResult =
    R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"No message with id \"latest\". Ids come from list_messages, search_messages or wait_for_message; \"latest\" resolves to the newest captured message.","type":"text"}],"isError":true}})";

// A request without an id is still answered, with id null. notifications/initialized gets no reply
// even when it carries an id. Method names match case-sensitively, so "Ping" is unknown. Absent or
// array params count as having no name. Arguments of any kind, even an array, still reach the
// tool.
INSTANTIATE_TEST_SUITE_P(
    Rows, MCPDispatcherDispatch,
    ::testing::Values(
        DispatchCase{"Ping", R"({"jsonrpc":"2.0","id":3,"method":"ping"})",
                     R"({"id":3,"jsonrpc":"2.0","result":{}})"},
        DispatchCase{"PingWithoutId", R"({"jsonrpc":"2.0","method":"ping"})",
                     R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        DispatchCase{"InitializedWithId", R"({"jsonrpc":"2.0","id":1,"method":"notifications/initialized"})",
                     "none"},
        DispatchCase{"OtherNotification", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", "none"},
        DispatchCase{"UnknownMethod", R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
                     R"({"error":{"code":-32601,"message":"Method \"resources/list\" )" + unsupported +
                         R"(,"id":1,"jsonrpc":"2.0"})"},
        DispatchCase{"UnknownMethodNullId", R"({"jsonrpc":"2.0","id":null,"method":"Ping"})",
                     R"({"error":{"code":-32601,"message":"Method \"Ping\" )" + unsupported +
                         R"(,"id":null,"jsonrpc":"2.0"})"},
        DispatchCase{"CallWithEmptyName",
                     R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":""}})",
                     needsName + R"("id":2,"jsonrpc":"2.0"})"},
        DispatchCase{"CallWithoutParams", R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})",
                     needsName + R"("id":2,"jsonrpc":"2.0"})"},
        DispatchCase{"CallWithArrayParams",
                     R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":["x"]})",
                     needsName + R"("id":2,"jsonrpc":"2.0"})"},
        DispatchCase{"CallWithNumericName", R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":5}})",
                     needsName + R"("id":null,"jsonrpc":"2.0"})"},
        DispatchCase{
            "CallOfUnknownTool",
            R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"no_such_tool"}})",
            R"({"error":{"code":-32602,"message":"Unknown tool \"no_such_tool\". Call tools/list for the tools this server offers."},"id":"c","jsonrpc":"2.0"})"},
        DispatchCase{"CallOfKnownTool",
                     R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"extract_links"}})",
                     noMessageResult},
        DispatchCase{
            "CallWithArgumentsOfAnyKind",
            R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"extract_links","arguments":[1]}})",
            noMessageResult}),
    [](const auto& info) { return info.param.name; });

// initialize echoes the client's protocolVersion when it is one of the three dates accepted here.
// Otherwise it answers 2025-06-18: for an unknown date, a non-string version, or empty, array or
// missing params. It never answers with an error.
TEST(MCPDispatcherTest, InitializeNegotiatesTheVersionAndNeverRefuses) {
    struct Row {
        std::string params;
        std::string version;
    };
    const std::vector<Row> rows{
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"1999-01-01"})", "2025-06-18"},
        {R"({"protocolVersion":"2025-11-25"})", "2025-06-18"},
        {R"({"protocolVersion":5})", "2025-06-18"},
        {R"({})", "2025-06-18"},
        {R"([])", "2025-06-18"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params);
        auto reply = JSONValue::read(
            replyTo(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + row.params + "}"));
        ASSERT_TRUE(reply);
        // An ASSERT failure here leaves the whole test, not just this iteration, so any later rows
        // go unchecked once one reply lacks a result.
        const JSONValue* result = reply->member("result");
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->member("protocolVersion")->encoded(), "\"" + row.version + "\"");
    }
    // Without params or an id, initialize is still answered, with id null and the default version.
    auto withoutParams = JSONValue::read(replyTo(R"({"jsonrpc":"2.0","method":"initialize"})"));
    EXPECT_EQ(withoutParams->member("id")->encoded(), "null");
    EXPECT_EQ(withoutParams->member("result")->member("protocolVersion")->encoded(), R"("2025-06-18")");
}

// initializeResult is called directly with empty params. Comparing encoded text means any extra,
// missing or changed member, including a version other than the "9.9" passed in, fails the test.
TEST(MCPDispatcherTest, InitializeResultHoldsExactlyItsFourMembers) {
    auto result = MCPDispatcher::initializeResult(JSONValue(JSONValue::Object{}), "9.9");
    // The instructions text is split across adjacent literals at arbitrary points, so only the
    // joined string has to match, not any one piece.
    const std::string instructions =
        "Postlark is a local SMTP capture app: applications under test send mail to its SMTP port instead of "
        "to a "
        "real mail server, and it stores every message so you can inspect it. Messages are filed into "
        "mailbox "
        "folders named after the SMTP username the sender authenticated as.\n\nThe usual flow is: trigger "
        "the "
        "action that sends an email, call wait_for_message with a filter query to block until it arrives, "
        "then "
        "call extract_links to get the URL you need to follow. Do not sleep and poll \xE2\x80\x94 "
        "wait_for_message returns as soon as the message lands.\n\nNothing here reaches the internet: every "
        "tool "
        "reads or writes the local capture store only.";
    auto expected = JSONValue::object({
        {"protocolVersion", "2025-06-18"},
        {"capabilities", JSONValue::object({{"tools", JSONValue::object({{"listChanged", false}})}})},
        {"serverInfo", JSONValue::object({{"name", "postlark"}, {"title", "Postlark"}, {"version", "9.9"}})},
        {"instructions", instructions},
    });
    EXPECT_EQ(result.encoded(), expected.encoded());
}

// tools/list ignores its params. Absent params, an object with a cursor and a bare number all
// yield the full catalogue, compared entry by entry and in order with MCPToolDefinition::all().
TEST(MCPDispatcherTest, ToolsListGivesTheCatalogueWhateverTheParams) {
    for (std::string params : {"", R"(,"params":{"cursor":"abc"})", R"(,"params":7)"}) {
        SCOPED_TRACE(params);
        auto reply =
            JSONValue::read(replyTo(R"({"jsonrpc":"2.0","id":9,"method":"tools/list")" + params + "}"));
        ASSERT_TRUE(reply);
        const JSONValue* tools = reply->member("result")->member("tools");
        ASSERT_NE(tools, nullptr);
        // Checking the size under ASSERT first keeps the loop below from indexing past the end of
        // the reply's array.
        ASSERT_EQ(tools->asArray()->size(), MCPToolDefinition::all().size());
        for (std::size_t i = 0; i < MCPToolDefinition::all().size(); ++i)
            EXPECT_TRUE((*tools->asArray())[i] == MCPToolDefinition::all()[i].json()) << i;
    }
}

} // namespace
} // namespace postlark

// MCPEndpointTest.cpp - the agent endpoint /mcp over a real socket: headers, methods, sessions, replies.
#include "HTTPServerFixture.hpp"

#include "agent/JSONRPC.hpp"
#include "agent/MCPDispatcher.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Each search starts past the text just inserted, so a replacement that itself contains `from` is
// not rescanned; replacing "{live}" with a 36-character id resumes 36 characters after where it
// started.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Checks shape only: 36 characters, '-' at 8, 13, 18 and 23, lower-case hex everywhere else;
// upper-case hex digits fail.
bool isLowerCaseUUID(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Prepends the jsonrpc member to the given members, so rows write only what differs.
std::string rpc(const std::string& members) {
    return R"({"jsonrpc":"2.0",)" + members + "}";
}

// A ping with id 1; `pong` below is its expected reply byte for byte.
const std::string ping = rpc(R"("id":1,"method":"ping")");

/// The body of a reply to "initialize" with the given id text, as the server reports version 9.9.
std::string initializeReply(const std::string& id) {
    // The expected reply is built from the dispatcher's own encoder, with the id parsed from its
    // JSON text, so "null" yields a null id.
    return JSONRPC::success(JSONValue::read(id),
                            MCPDispatcher::initializeResult(JSONValue(JSONValue::Object{}), "9.9"))
        .encoded();
}

// One exchange: {live} in a header stands for a session id issued before the request, {dead} for a
// well-formed id that was never issued.
struct Exchange {
    std::string name;
    std::string method;
    Fields fields;
    std::string body;
    // The exact HTTP status the row expects.
    int status;
    // Compared with the Content-Type header exactly, charset parameter included.
    std::string contentType;
    std::string replyBody;
    // Empty means the reply must carry no Allow header at all.
    std::string allow = {};
    // True for rows whose answer must carry a fresh session id.
    bool issuesSession = false;
};

void PrintTo(const Exchange& row, std::ostream* os) {
    *os << row.name << ": " << row.method << " " << row.body.substr(0, 80);
}

// Each row starts its own server and runs one initialize first, so `live` holds an id issued in
// the same server run.
class MCPEndpointExchange : public HTTPServerFixture, public ::testing::WithParamInterface<Exchange> {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
        auto response = fetch("POST", "/mcp", {}, rpc(R"("id":0,"method":"initialize")"));
        live = response.header("Mcp-Session-Id");
        // A failure here stops the row, since `{live}` would otherwise be substituted with a value
        // that is not an id.
        ASSERT_TRUE(isLowerCaseUUID(live)) << live;
    }
    std::string live;
};

TEST_P(MCPEndpointExchange, AnswersWithStatusBodyAndHeaders) {
    const auto& row = GetParam();
    Fields fields = row.fields;
    // Placeholders are substituted in header values only; bodies are sent as written.
    for (auto& [name, value] : fields) {
        replaceAll(value, "{live}", live);
        // A well-formed id (it passes `isLowerCaseUUID`) that no server run has issued.
        replaceAll(value, "{dead}", "00000000-0000-4000-8000-000000000000");
    }
    auto response = fetch(row.method, "/mcp", fields, row.body);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Content-Type"), row.contentType);
    // A HEAD answer carries no body even though the row lists the text a GET would get.
    EXPECT_EQ(response.body, row.method == "HEAD" ? "" : row.replyBody);
    EXPECT_EQ(response.header("Allow"), row.allow);
    EXPECT_EQ(response.count("Allow"), row.allow.empty() ? 0u : 1u);
    // No Content-Length on 204; every other answer has exactly one.
    EXPECT_EQ(response.count("Content-Length"), row.status == 204 ? 0u : 1u);

    auto session = response.header("Mcp-Session-Id");
    if (!row.issuesSession) {
        EXPECT_EQ(response.count("Mcp-Session-Id"), 0u);
        return;
    }
    EXPECT_TRUE(isLowerCaseUUID(session)) << session;
    // Initializing again while naming a live session yields a new id instead of reusing the old
    // one.
    EXPECT_NE(session, live);
    // A ping naming the new id must get 200, not 404.
    EXPECT_EQ(fetch("POST", "/mcp", {{"Mcp-Session-Id", session}}, ping).status, 200) << "the new id is live";
}

const std::string json = "application/json";
const std::string text = "text/plain";
// Expected replies list their members alphabetically (error or result, id, jsonrpc), and every
// expected body in this file follows that order.
const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string supported = "Supported: 2025-06-18, 2025-03-26, 2024-11-05";
const std::string unknownSession = "Unknown or expired Mcp-Session-Id. Send a new initialize request.";
const std::string noStream =
    "This MCP endpoint does not offer a server-initiated SSE stream. Send requests with POST.";
const std::string otherMethod = "Use POST, GET or DELETE on /mcp.";

// The message is JSON-encoded so quotes inside it are escaped; `id` is raw JSON text, "null" by
// default for errors raised before any id is read. errorEnvelope(-32602, msg, "3") yields
// {"error":{"code":-32602,"message":"…"},"id":3,"jsonrpc":"2.0"}.
std::string errorEnvelope(int code, const std::string& message, const std::string& id = "null") {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":)" + JSONValue(message).encoded() +
           R"(},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

// The rows pin the order of checks: protocol version before session (400 over 404), then session,
// then method and body. Header names match in any case, empty header values count as absent, and
// notifications and client replies get 202 with no body.
INSTANTIATE_TEST_SUITE_P(
    Rows, MCPEndpointExchange,
    ::testing::Values(
        Exchange{"PingWithoutHeaders", "POST", {}, ping, 200, json, pong},
        Exchange{
            "OlderSupportedVersion", "POST", {{"MCP-Protocol-Version", "2024-11-05"}}, ping, 200, json, pong},
        Exchange{"EmptyVersionIsNoVersion", "POST", {{"MCP-Protocol-Version", ""}}, ping, 200, json, pong},
        Exchange{"VersionWithTrailingSpace",
                 "POST",
                 {{"MCP-Protocol-Version", "2025-06-18 "}},
                 ping,
                 400,
                 text,
                 "Unsupported MCP-Protocol-Version \"2025-06-18 \". " + supported},
        Exchange{"UnsupportedVersion",
                 "POST",
                 {{"mcp-protocol-version", "1.0"}},
                 ping,
                 400,
                 text,
                 "Unsupported MCP-Protocol-Version \"1.0\". " + supported},
        Exchange{"VersionCheckedBeforeSession",
                 "GET",
                 {{"Mcp-Protocol-Version", "1.0"}, {"Mcp-Session-Id", "{dead}"}},
                 "",
                 400,
                 text,
                 "Unsupported MCP-Protocol-Version \"1.0\". " + supported},
        Exchange{"UnknownSession", "POST", {{"Mcp-Session-Id", "{dead}"}}, ping, 404, text, unknownSession},
        Exchange{"LiveSessionAnyHeaderCase", "POST", {{"mCp-SeSsIoN-iD", "{live}"}}, ping, 200, json, pong},
        Exchange{"EmptySessionIsNoSession", "POST", {{"Mcp-Session-Id", ""}}, ping, 200, json, pong},
        Exchange{"GetRefused", "GET", {}, "", 405, text, noStream, "POST, DELETE"},
        Exchange{"GetWithLiveSession",
                 "GET",
                 {{"Mcp-Session-Id", "{live}"}},
                 "",
                 405,
                 text,
                 noStream,
                 "POST, DELETE"},
        Exchange{
            "GetWithUnknownSession", "GET", {{"Mcp-Session-Id", "{dead}"}}, "", 404, text, unknownSession},
        Exchange{"Head", "HEAD", {}, "", 405, text, otherMethod, "POST, GET, DELETE"},
        Exchange{"Put", "PUT", {}, ping, 405, text, otherMethod, "POST, GET, DELETE"},
        Exchange{
            "DeleteWithoutSession", "DELETE", {}, "", 400, text, "DELETE requires an Mcp-Session-Id header."},
        Exchange{"DeleteWithEmptySession",
                 "DELETE",
                 {{"Mcp-Session-Id", ""}},
                 "",
                 400,
                 text,
                 "DELETE requires an Mcp-Session-Id header."},
        Exchange{"DeleteLiveSession", "DELETE", {{"Mcp-Session-Id", "{live}"}}, "", 204, text, ""},
        Exchange{
            "DeleteUnknownSession", "DELETE", {{"Mcp-Session-Id", "{dead}"}}, "", 404, text, unknownSession},
        Exchange{"EmptyBody", "POST", {}, "", 400, json, errorEnvelope(-32600, "Empty request body")},
        Exchange{"NotJSON",
                 "POST",
                 {},
                 "{\"jsonrpc\":",
                 400,
                 json,
                 errorEnvelope(-32700, "Request body is not valid JSON")},
        Exchange{"Batch",
                 "POST",
                 {},
                 "[" + ping + "]",
                 400,
                 json,
                 errorEnvelope(-32600, "Batched requests are not supported by MCP 2025-06-18")},
        Exchange{"WrongVersion",
                 "POST",
                 {},
                 R"({"jsonrpc":"1.0","id":5,"method":"ping"})",
                 400,
                 json,
                 errorEnvelope(-32600, R"(Missing or unsupported "jsonrpc" version, expected "2.0")")},
        Exchange{"InitializedNotificationWithId",
                 "POST",
                 {},
                 rpc(R"("id":2,"method":"notifications/initialized")"),
                 202,
                 text,
                 ""},
        Exchange{"ClientResponse", "POST", {}, rpc(R"("id":2,"result":{})"), 202, text, ""},
        Exchange{
            "UnknownNotification", "POST", {}, rpc(R"("method":"notifications/cancelled")"), 202, text, ""},
        Exchange{
            "UnknownMethod",
            "POST",
            {},
            rpc(R"("id":"r","method":"resources/list")"),
            200,
            json,
            errorEnvelope(-32601,
                          "Method \"resources/list\" is not supported. This server implements initialize, "
                          "notifications/initialized, ping, tools/list and tools/call.",
                          R"("r")")},
        Exchange{"UnknownTool",
                 "POST",
                 {},
                 rpc(R"("id":3,"method":"tools/call","params":{"name":"nope"})"),
                 200,
                 json,
                 errorEnvelope(-32602,
                               "Unknown tool \"nope\". Call tools/list for the tools this server offers.",
                               "3")},
        Exchange{
            "ToolCall",
            "POST",
            {},
            rpc(R"("id":3,"method":"tools/call","params":{"name":"list_tags"})"),
            200,
            json,
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{\"tags\":[],\"total\":0}","type":"text"}],"isError":false}})"},
        Exchange{"Initialize",
                 "POST",
                 {{"Mcp-Session-Id", "{live}"}},
                 rpc(R"("id":7,"method":"initialize")"),
                 200,
                 json,
                 initializeReply("7"),
                 "",
                 true},
        Exchange{"InitializeWithoutId",
                 "POST",
                 {},
                 rpc(R"("method":"initialize")"),
                 200,
                 json,
                 initializeReply("null"),
                 "",
                 true}),
    [](const auto& info) { return info.param.name; });

class MCPEndpointSessions : public HTTPServerFixture {
protected:
    // Returns the session id the initialize answer carries.
    std::string initialize() {
        return fetch("POST", "/mcp", {}, rpc(R"("id":1,"method":"initialize")")).header("Mcp-Session-Id");
    }
    // Returns only the status: 200 for a live session, 404 for an unknown one.
    int pingWith(const std::string& session) {
        return fetch("POST", "/mcp", {{"Mcp-Session-Id", session}}, ping).status;
    }
};

// After 65 initializes the first id is gone and the other 64 still answer, so the table keeps 64
// sessions and evicts the oldest first.
TEST_F(MCPEndpointSessions, SixtyFiveInitializesEvictTheFirst) {
    startServer();
    std::vector<std::string> sessions;
    for (int i = 0; i < 65; ++i)
        sessions.push_back(initialize());
    EXPECT_EQ(pingWith(sessions[0]), 404);
    for (int i = 1; i < 65; ++i)
        EXPECT_EQ(pingWith(sessions[i]), 200) << i;
}

TEST_F(MCPEndpointSessions, DeleteEndsTheSessionOnce) {
    startServer();
    auto session = initialize();
    // The first DELETE ends the session with 204; the second finds nothing and gets 404, as does a
    // ping naming it.
    EXPECT_EQ(fetch("DELETE", "/mcp", {{"Mcp-Session-Id", session}}).status, 204);
    EXPECT_EQ(fetch("DELETE", "/mcp", {{"Mcp-Session-Id", session}}).status, 404);
    EXPECT_EQ(pingWith(session), 404);
}

TEST_F(MCPEndpointSessions, RestartForgetsEverySession) {
    startServer();
    auto session = initialize();
    ASSERT_EQ(pingWith(session), 200);
    // Sessions do not outlive a stop: the restarted server answers 404 to an id issued before the
    // stop.
    server->stop();
    startServer();
    EXPECT_EQ(pingWith(session), 404);
}

TEST_F(MCPEndpointSessions, KeepAliveConnectionCarriesOnAfterNoContent) {
    startServer();
    auto session = initialize();
    // One connection for both requests, so the second reply must be framed right after the
    // bodiless 204.
    HTTPTestConnection connection(port);
    // The 204 has no Content-Length; the next answer on the same connection must still frame.
    ASSERT_TRUE(connection.send(httpRequest("DELETE", "/mcp", port, {{"Mcp-Session-Id", session}}) +
                                httpRequest("POST", "/mcp", port, {}, ping)));
    auto deleted = connection.read();
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 204);
    // The 204 keeps the connection open, which is what lets the pipelined ping be answered on it.
    EXPECT_EQ(deleted->header("Connection"), "keep-alive");
    auto pinged = connection.read();
    ASSERT_TRUE(pinged);
    EXPECT_EQ(pinged->status, 200);
    EXPECT_EQ(pinged->body, pong);
}

} // namespace
} // namespace postlark::testing

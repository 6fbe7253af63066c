// MCPEndpoint.cpp - the agent endpoint at /mcp and the long-poll wait route GET /api/v1/wait.
#include "agent/MCPEndpoint.hpp"

#include "agent/JSONRPC.hpp"
#include "agent/MCPMessageJSON.hpp"
#include "agent/WaitTimeout.hpp"
#include "text/CaseFolding.hpp"
#include "text/TextEditing.hpp"

#include <cmath>

#include <utility>
#include <variant>

namespace postlark {

namespace {

/// The header's value; an empty value counts as no header.
std::optional<std::string> headerValue(const MCPEndpoint::Headers& headers, const std::string& name) {
    // A header that is present but empty counts as absent. So an empty Mcp-Session-Id value is
    // treated as no session, not as an unknown one.
    auto found = headers.find(name);
    if (found == headers.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

// Every 405 reply built here carries an Allow header that lists the methods the caller may use
// instead.
APIResponse textWithAllow(std::string_view text, std::string allowed) {
    auto response = APIResponse::text(text, 405);
    response.headers.emplace("Allow", std::move(allowed));
    return response;
}

APIResponse emptyResponse(int status) {
    return APIResponse::text("", status);
}

APIResponse jsonResponse(int status, const JSONValue& value) {
    return APIResponse{status, "application/json", value.encoded(), {}};
}

} // namespace

// The checks run in a fixed order: the protocol-version header, then the session id, then the
// method. A bad version therefore gets 400, and an unknown session gets 404, even on GET or
// DELETE.
asio::awaitable<APIResponse> MCPEndpoint::handle(std::string method, Headers headers,
                                                 std::string body) const {
    // Compared exactly: the value is taken as sent, so a trailing blank makes a version unsupported.
    if (auto version = headerValue(headers, "mcp-protocol-version");
        version && !MCPDispatcher::isSupportedProtocolVersion(*version)) {
        // The 400 text lists every supported version, separated by ", ", in the dispatcher's
        // newest-first order.
        const auto& known = MCPDispatcher::supportedProtocolVersions;
        const std::string supported =
            TextEditing::joined(std::vector<std::string>(known.begin(), known.end()), ", ");
        co_return APIResponse::text(
            "Unsupported MCP-Protocol-Version \"" + *version + "\". Supported: " + supported, 400);
    }
    auto session = headerValue(headers, "mcp-session-id");
    // Sending no session header is allowed. A session id that is sent must be live, so an evicted
    // or deleted id gets 404 and the client has to initialize again.
    if (session && !dispatcher.sessions->contains(*session))
        co_return APIResponse::text("Unknown or expired Mcp-Session-Id. Send a new initialize request.", 404);

    if (method == "GET")
        co_return textWithAllow(
            "This MCP endpoint does not offer a server-initiated SSE stream. Send requests with POST.",
            "POST, DELETE");
    // Only a live id gets this far, because the check above has already refused unknown ones.
    // removeSession therefore finds the id, and the reply is 204.
    if (method == "DELETE") {
        if (!session)
            co_return APIResponse::text("DELETE requires an Mcp-Session-Id header.", 400);
        dispatcher.sessions->removeSession(*session);
        co_return emptyResponse(204);
    }
    if (method == "POST")
        co_return co_await handlePost(std::move(body));
    co_return textWithAllow("Use POST, GET or DELETE on /mcp.", "POST, GET, DELETE");
}

asio::awaitable<APIResponse> MCPEndpoint::handlePost(std::string body) const {
    auto incoming = JSONRPC::parse(body);
    // The request may own megabytes of arguments; the body is not needed any more.
    body = std::string();
    // If the body is not a valid JSON-RPC message, the reply is a 400 whose JSON body is a
    // JSON-RPC error with a null id. That error carries the parser's code and message.
    if (auto* invalid = std::get_if<JSONRPC::Invalid>(&incoming))
        co_return jsonResponse(400, JSONRPC::error(std::nullopt, invalid->code, std::move(invalid->message)));
    // A message that is a client's response, not a request, needs no answer. It is acknowledged
    // with 202 and an empty body.
    if (std::holds_alternative<JSONRPC::ClientResponse>(incoming))
        co_return emptyResponse(202);

    auto& request = std::get<JSONRPC::Request>(incoming);
    // Read before the request is moved into the dispatcher. After the move, the method name can no
    // longer be relied on.
    const bool isInitialize = request.method == "initialize";
    auto reply = co_await dispatcher.handle(std::move(request));
    // A notification produces no reply envelope, so the HTTP answer is 202 with no body.
    if (!reply)
        co_return emptyResponse(202);
    auto response = jsonResponse(200, *reply);
    // Each successful-status initialize reply issues a fresh session id, and this may evict the
    // oldest one. Because the id is issued only after the dispatcher replies, an initialize sent
    // without an id gets no session.
    if (isInitialize)
        response.headers.emplace("Mcp-Session-Id", dispatcher.sessions->issueSession());
    co_return response;
}

asio::awaitable<APIResponse> MCPEndpoint::handleWait(Query query) const {
    double timeout = WaitTimeout::defaultSeconds;
    // The timeout starts at the default. A parseable timeout replaces it after clamping; text that
    // does not parse leaves the default in place.
    if (auto found = query.find("timeout"); found != query.end()) {
        if (auto seconds = WaitTimeout::parseText(found->second))
            timeout = WaitTimeout::clamped(*seconds);
    }
    bool includeExisting = true;
    if (auto found = query.find("include_existing"); found != query.end()) {
        auto value = CaseFolding::asciiLowercased(found->second);
        // The value is compared case-insensitively. Only "false", "0" and "no" turn existing
        // messages off; any other value, empty text included, keeps them on.
        includeExisting = !(value == "false" || value == "0" || value == "no");
    }
    std::optional<std::string> filter;
    // If "query" is absent, the filter is nothing. If it is present but empty, an empty string is
    // passed on to the waiter.
    if (auto found = query.find("query"); found != query.end())
        filter = std::move(found->second);

    auto outcome = co_await waiter.wait(std::move(filter), timeout, includeExisting);

    std::optional<JSONValue> message;
    if (outcome.matched())
        message = MCPMessageJSON::summary(*outcome.message);
    // When nothing matched, "message" is left out, not written as null. waited_seconds is rounded
    // to two decimals: 1.2345 becomes 123.45, rounds to 123 and is sent as 1.23.
    co_return jsonResponse(200, MCPMessageJSON::compact({
                                    {"matched", JSONValue(outcome.matched())},
                                    {"message", std::move(message)},
                                    {"timeout_seconds", JSONValue(timeout)},
                                    {"waited_seconds", JSONValue(std::round(outcome.waited * 100) / 100)},
                                }));
}

} // namespace postlark

// MCPDispatcher.hpp - the agent protocol's JSON-RPC dispatcher: answers one request of the Model Context
// Protocol.
#pragma once

#include "agent/JSONRPC.hpp"
#include "agent/JSONValue.hpp"
#include "agent/MCPSessionStore.hpp"
#include "agent/MCPToolRunner.hpp"

#include <asio/awaitable.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The Model Context Protocol dispatcher of one HTTP API run: initialize, notifications/initialized,
/// ping, tools/list and tools/call. Keeps no state between requests and shares nothing mutable, so
/// any number of requests may be in `handle` at once; the session store is the endpoint's to use.
/// Never fails: every error is a JSON-RPC error reply.
struct MCPDispatcher {
    /// The protocol versions accepted, newest first; "initialize" falls back to the first.
    static constexpr std::array<std::string_view, 3> supportedProtocolVersions{"2025-06-18", "2025-03-26",
                                                                               "2024-11-05"};

    MCPToolRunner runner;
    std::shared_ptr<MCPSessionStore> sessions;
    std::string serverVersion;

    static bool isSupportedProtocolVersion(std::string_view version);

    /// The reply envelope, or nothing when the request gets no reply.
    asio::awaitable<std::optional<JSONValue>> handle(JSONRPC::Request request) const;

    /// The result of "initialize": the negotiated version, capabilities, server info, instructions.
    static JSONValue initializeResult(const JSONValue& params, const std::string& serverVersion);
    /// The reply envelope of "tools/call".
    asio::awaitable<JSONValue> callTool(std::optional<JSONValue> id, JSONValue params) const;
};

} // namespace postlark

// MCPEndpoint.hpp - the agent endpoint at /mcp and the long-poll wait route GET /api/v1/wait.
#pragma once

#include "agent/MCPDispatcher.hpp"
#include "api/APIResponse.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/awaitable.hpp>

#include <map>
#include <memory>
#include <string>

namespace postlark {

/// The agent endpoint of one HTTP API run, shared by every connection: the Model Context Protocol's
/// HTTP transport with one JSON-RPC message per POST and its reply as a plain JSON body, no event
/// stream (GET is refused), DELETE ending a session. Sessions are optional for clients, but an id
/// that is sent must be live.
///
/// Immutable; both operations run on the task pool after the access policy has let the request
/// pass, any number at once, always answer, and never fail.
struct MCPEndpoint {
    using Headers = std::map<std::string, std::string>;
    using Query = std::map<std::string, std::string>;

    MCPDispatcher dispatcher;
    MessageWaiter waiter;

    /// Any method on /mcp; `headers` has lower-cased names.
    asio::awaitable<APIResponse> handle(std::string method, Headers headers, std::string body) const;
    /// A POST body: one JSON-RPC message.
    asio::awaitable<APIResponse> handlePost(std::string body) const;
    /// GET /api/v1/wait; may take as long as the wait's time-out.
    asio::awaitable<APIResponse> handleWait(Query query) const;
};

} // namespace postlark

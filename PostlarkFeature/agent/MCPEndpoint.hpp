// MCPEndpoint.hpp - the agent endpoint at /mcp and the long-poll wait route GET /api/v1/wait.
#pragma once

#include "agent/MCPServer.hpp"
#include "api/APIResponse.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/awaitable.hpp>

#include <map>
#include <memory>
#include <string>

namespace postlark {

/// The agent endpoint of one HTTP API run, shared by every connection. Both operations run after
/// the access policy has let the request pass, always answer, and never fail.
struct MCPEndpoint {
    using Headers = std::map<std::string, std::string>;
    using Query = std::map<std::string, std::string>;

    MCPServer server;
    MessageWaiter waiter;

    /// Any method on /mcp; `headers` has lower-cased names.
    asio::awaitable<APIResponse> handle(std::string method, Headers headers, std::string body) const;
    /// GET /api/v1/wait; may take as long as the wait's time-out.
    asio::awaitable<APIResponse> handleWait(Query query) const;
};

} // namespace postlark

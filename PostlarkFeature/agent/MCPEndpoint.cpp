// MCPEndpoint.cpp - the agent endpoint at /mcp and the long-poll wait route GET /api/v1/wait.
#include "agent/MCPEndpoint.hpp"

namespace postlark {

namespace {

// Until the agent protocol exists both paths answer like a path nobody serves.
APIResponse unknownRoute() {
    return APIResponse::jsonError(404, "Unknown route");
}

} // namespace

asio::awaitable<APIResponse> MCPEndpoint::handle(std::string, Headers, std::string) const {
    co_return unknownRoute();
}

asio::awaitable<APIResponse> MCPEndpoint::handleWait(Query) const {
    co_return unknownRoute();
}

} // namespace postlark

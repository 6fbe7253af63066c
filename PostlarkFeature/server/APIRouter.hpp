// APIRouter.hpp - the one dispatch table of the HTTP API: every path to its route family.
#pragma once

#include "agent/MCPEndpoint.hpp"
#include "api/APIDispatcher.hpp"
#include "compat/CorvaneRoutes.hpp"
#include "compose/APIContext.hpp"
#include "native/NativeRoutes.hpp"

#include <asio/awaitable.hpp>

#include <memory>

namespace postlark {

/// The router of one HTTP API run, shared by every connection and the one place that knows every
/// route family: "/mcp" goes to the agent endpoint, "/api/v1/wait" to its wait route (GET only),
/// "/view/" paths to the compatibility view routes, /api/v1 paths to the compatibility routes first
/// and then to the native routes; anything left is 404 "Unknown route". Never fails; runs on the
/// task pool.
class APIRouter : public APIDispatcher {
public:
    APIRouter(std::shared_ptr<APIContext> context, std::shared_ptr<const MCPEndpoint> mcp)
        : context(context), native(context), corvane{std::move(context)}, mcp(std::move(mcp)) {}

    asio::awaitable<APIResponse> dispatch(APIRequest request) const override;

    const std::shared_ptr<APIContext> context;
    const NativeRoutes native;
    const CorvaneRoutes corvane;
    const std::shared_ptr<const MCPEndpoint> mcp;
};

} // namespace postlark

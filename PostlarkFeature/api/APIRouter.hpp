// APIRouter.hpp - sends /view/ paths to the view routes and /api/v1 paths to the route families.
#pragma once

#include "api/APIContext.hpp"
#include "api/APIResponse.hpp"
#include "api/NativeRoutes.hpp"
#include "compat/CorvaneRoutes.hpp"

#include <asio/awaitable.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The router of one HTTP API run, shared by every connection: "/view/" paths go to the
/// compatibility view routes; /api/v1 paths to the compatibility routes first and then to the
/// native routes; anything left is 404 "Unknown route". Never fails; runs on the task pool.
class APIRouter {
public:
    using Query = std::map<std::string, std::string>;

    explicit APIRouter(std::shared_ptr<APIContext> context)
        : context(context), native(context), corvane{std::move(context)} {}

    asio::awaitable<APIResponse> route(std::string method, std::string path, Query query,
                                       std::string body) const;

    /// The path split at "/", empty pieces dropped, then "api" and "v1" dropped. Requires a path
    /// equal to "/api/v1" or beginning with "/api/v1/".
    static std::vector<std::string> components(std::string_view path);

    const std::shared_ptr<APIContext> context;
    const NativeRoutes native;
    const CorvaneRoutes corvane;
};

} // namespace postlark

// CorvaneRoutes.hpp - the compatibility routes under /api/v1 and the message views under /view/.
#pragma once

#include "api/APIContext.hpp"
#include "api/APIResponse.hpp"

#include <asio/awaitable.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace postlark {

/// The Corvane-style REST routes and the message view routes, over the router's context. Each
/// answers with a response when one of its routes matches and with nothing otherwise, so the router
/// can try the next family. Neither fails: its own errors are answered as responses. It raises the
/// context's deletion counter after deletions and calls `onDataChanged` after changes.
struct CorvaneRoutes {
    using Query = std::map<std::string, std::string>;

    std::shared_ptr<APIContext> context;

    /// `rest` is the request path after "/view/" (possibly empty).
    asio::awaitable<std::optional<APIResponse>> handleView(std::string method, std::string rest) const;

    /// `components` are the path pieces after /api/v1 (empty pieces dropped, already decoded).
    asio::awaitable<std::optional<APIResponse>>
    handle(std::string method, std::vector<std::string> components, Query query, std::string body) const;
};

} // namespace postlark

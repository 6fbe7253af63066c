// APIRouter.cpp - the one dispatch table of the HTTP API: every path to its route family.
#include "server/APIRouter.hpp"

namespace postlark {

// The request is taken by value so its fields can be moved into the handlers. Exact paths are
// tested before prefixes.
asio::awaitable<APIResponse> APIRouter::dispatch(APIRequest request) const {
    constexpr std::string_view viewPrefix = "/view/";
    const std::string& path = request.path;
    if (path == "/mcp")
        co_return co_await mcp->handle(std::move(request.method), std::move(request.headers),
                                       std::move(request.body));
    if (path == "/api/v1/wait") {
        if (request.method == "GET")
            co_return co_await mcp->handleWait(std::move(request.query));
        co_return APIResponse::text("Use GET for /api/v1/wait", 405);
    }
    if (path.starts_with(viewPrefix)) {
        // "/view/abc" passes "abc". A view path that the view routes decline goes straight to 404,
        // never to the /api/v1 branch.
        if (auto response = co_await corvane.handleView(request.method, path.substr(viewPrefix.size())))
            co_return std::move(*response);
    } else if (path == "/api/v1" || path.starts_with("/api/v1/")) {
        auto pieces = APIRequest::apiComponents(path);
        if (auto response = co_await corvane.handle(request.method, pieces, request.query, std::move(request.body)))
            co_return std::move(*response);
        // Native routes are asked only when the compatibility routes answer nothing. The body has
        // already been moved away by then, and these routes receive none.
        if (auto response = native.handle(request.method, pieces, request.query))
            co_return std::move(*response);
    }
    co_return APIResponse::jsonError(404, "Unknown route");
}

} // namespace postlark

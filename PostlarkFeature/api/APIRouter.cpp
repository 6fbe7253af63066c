// APIRouter.cpp - sends /view/ paths to the view routes and /api/v1 paths to the route families.
#include "api/APIRouter.hpp"

namespace postlark {

// A "/view/" path never reaches the /api/v1 branch, so view routes that decline end in 404. Under
// /api/v1 only the compatibility routes receive the body; the native routes run without being
// awaited and see only method, pieces and query.
asio::awaitable<APIResponse> APIRouter::route(std::string method, std::string path, Query query,
                                              std::string body) const {
    constexpr std::string_view viewPrefix = "/view/";
    if (path.compare(0, viewPrefix.size(), viewPrefix) == 0) {
        if (auto response = co_await corvane.handleView(method, path.substr(viewPrefix.size())))
            co_return std::move(*response);
    } else if (path == "/api/v1" || path.compare(0, 8, "/api/v1/") == 0) {
        auto pieces = components(path);
        if (auto response = co_await corvane.handle(method, pieces, query, std::move(body)))
            co_return std::move(*response);
        if (auto response = native.handle(method, pieces, query))
            co_return std::move(*response);
    }
    co_return NativeRoutes::errorResponse(404, "Unknown route");
}

// "/api/v1/messages/42" gives ["messages", "42"]; "/api/v1" and "/api/v1/" give an empty list;
// doubled slashes add no pieces.
std::vector<std::string> APIRouter::components(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            pieces.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (pieces.size() >= 2)
        pieces.erase(pieces.begin(), pieces.begin() + 2);
    else
        pieces.clear();
    return pieces;
}

} // namespace postlark

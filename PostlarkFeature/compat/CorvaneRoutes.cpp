// CorvaneRoutes.cpp - the compatibility routes under /api/v1 and the message views under /view/.
#include "compat/CorvaneRoutes.hpp"

namespace postlark {

// No compatibility route exists yet: every request falls through to the native routes, and every
// view path to the router's "Unknown route".

asio::awaitable<std::optional<APIResponse>> CorvaneRoutes::handleView(std::string, std::string) const {
    co_return std::nullopt;
}

asio::awaitable<std::optional<APIResponse>> CorvaneRoutes::handle(std::string, std::vector<std::string>,
                                                                  Query, std::string) const {
    co_return std::nullopt;
}

} // namespace postlark

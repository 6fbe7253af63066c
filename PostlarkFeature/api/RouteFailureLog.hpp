// RouteFailureLog.hpp - the one log line of every HTTP API answer with status 500.
#pragma once

#include "api/APIResponse.hpp"

#include <string>
#include <string_view>

namespace postlark {

/// An answer with status 500 tells the client only that the route failed; the log says which route
/// and why, in one line: "Answered 500 to DELETE /api/v1/messages/{id}: <reason>". The route is the
/// method and the path pattern (or, where no pattern is known, the decoded path): never the query,
/// a header or the body, which may carry a token or mail. Stateless and thread-safe.
struct RouteFailureLog {
    /// Logs the line for `route` (method, a space and the path pattern) with `reason`.
    static void write(std::string_view route, std::string_view reason);
    /// Inside a catch block: the message of the exception being handled ("unknown error" for one
    /// that is no std::exception).
    static std::string currentReason();
    /// Inside a catch block: logs the handled exception for `route` and gives 500
    /// {"error":"Internal server error"}.
    static APIResponse serverError(std::string_view route);
};

} // namespace postlark

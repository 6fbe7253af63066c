// RouteFailureLog.cpp - the one log line of every HTTP API answer with status 500.
#include "api/RouteFailureLog.hpp"

#include "platform/SystemLog.hpp"

#include <exception>

namespace postlark {

void RouteFailureLog::write(std::string_view route, std::string_view reason) {
    std::string line = "Answered 500 to ";
    line.append(route).append(": ").append(reason);
    systemLog(line);
}

std::string RouteFailureLog::currentReason() {
    // `throw;` with no handled exception would terminate the program, so this guard comes first.
    if (!std::current_exception())
        return "unknown error";
    try {
        // Rethrowing the handled exception lets the catch clauses tell its type.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// Logs the line first, then gives the generic answer that reveals nothing of the reason.
APIResponse RouteFailureLog::serverError(std::string_view route) {
    write(route, currentReason());
    return APIResponse::serverError();
}

} // namespace postlark

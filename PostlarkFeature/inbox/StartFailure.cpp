// StartFailure.cpp - what the log says when a listener fails to start.
#include "inbox/StartFailure.hpp"

#include <system_error>

namespace postlark {

bool StartFailure::isPortInUse(const std::exception& error) {
    const auto* systemError = dynamic_cast<const std::system_error*>(&error);
    return systemError != nullptr && systemError->code() == std::errc::address_in_use;
}

std::string StartFailure::describe(std::string_view listener, std::int64_t port, const std::exception& error) {
    if (isPortInUse(error))
        return "Port " + std::to_string(port) +
               " is already in use. Another application may be using this port. Try a different port in "
               "Settings, or stop the other application first.";
    return "Failed to start " + std::string(listener) + ": " + error.what();
}

} // namespace postlark

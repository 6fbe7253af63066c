// StartFailure.cpp - what the log says when a listener or the store fails to start.
#include "inbox/StartFailure.hpp"

#include <filesystem>
#include <system_error>

namespace postlark {

// The dynamic_cast gives null for any exception that is not a std::system_error, so only a system
// error counts. Its code is compared with std::errc as an error condition, so a system-category
// code equivalent to address_in_use matches too.
bool StartFailure::isPortInUse(const std::exception& error) {
    const auto* systemError = dynamic_cast<const std::system_error*>(&error);
    return systemError != nullptr && systemError->code() == std::errc::address_in_use;
}

std::string StartFailure::describe(std::string_view listener, std::int64_t port,
                                   const std::exception& error) {
    // For a taken port, the listener name and the exception text are both left out, and the port
    // is printed as given.
    if (isPortInUse(error))
        return "Port " + std::to_string(port) +
               " is already in use. Another application may be using this port. Try a different port in "
               "Settings, or stop the other application first.";
    return "Failed to start " + std::string(listener) + ": " + error.what();
}

std::string StartFailure::storeUnavailable(const std::exception& error) {
    std::string cause = error.what();
    // A filesystem_error keeps only the system's message for its code, prefixed by path1 when that
    // is non-empty; path2 is never shown. Any other exception keeps its what() text.
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        cause = fileSystem->code().message();
        if (!fileSystem->path1().empty())
            cause = fileSystem->path1().string() + ": " + cause;
    }
    return "Unable to initialize InboxBackend: " + cause;
}

} // namespace postlark

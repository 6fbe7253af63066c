// StartFailure.hpp - what the log says when a listener or the store fails to start.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace postlark {

/// The user-facing text of a failed listener start or store creation. A taken port is recognised by
/// its error code (`std::errc::address_in_use`), never by the words of the message. Pure; any thread.
struct StartFailure {
    /// Whether `error` is a system error meaning that the address and port are taken.
    static bool isPortInUse(const std::exception& error);
    /// "Port N is already in use. ..." for a taken port, otherwise "Failed to start <listener>: "
    /// followed by the error's own text.
    static std::string describe(std::string_view listener, std::int64_t port, const std::exception& error);
    /// "Unable to initialize InboxBackend: " and the cause; a file-system failure is told as its path
    /// and the system's words ("…/org.postlark.Postlark: Not a directory"), not as the library's
    /// "filesystem error: …: Not a directory […]".
    static std::string storeUnavailable(const std::exception& error);
};

} // namespace postlark

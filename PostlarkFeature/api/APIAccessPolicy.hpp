// APIAccessPolicy.hpp - who may use the HTTP API: the Origin rule, the token rule, the loopback test.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// The access rules of the HTTP API. All members are pure functions.
struct APIAccessPolicy {
    /// Whether `host` names only this computer: "localhost", "::1" (bracketed or not) or a numeric
    /// IPv4 address in 127.0.0.0/8, after trimming white space and ignoring case.
    static bool isLoopbackHost(std::string_view host);
};

/// A fresh random token: 24 bytes from the secure random source as 32 URL-safe Base64 characters.
std::string generateAPIToken();

} // namespace postlark

// CorvaneResponses.hpp - the compatibility routes' non-JSON answers and response headers.
#pragma once

#include "api/APIResponse.hpp"

#include <string>
#include <string_view>

namespace postlark {

/// Plain answers and header values the compatibility and view routes share (JSON bodies are
/// `CorvaneJSON`'s). Pure functions; safe from any thread; nothing throws but allocation.
struct CorvaneResponses {
    /// 405 with an empty "text/plain" body.
    static APIResponse methodNotAllowed();
    /// `response` with "Content-Security-Policy: sandbox" and "X-Content-Type-Options: nosniff":
    /// sender content served from the API's origin must not run script there or be sniffed.
    static APIResponse withSafetyHeaders(APIResponse response);
    /// The part route's Content-Disposition: control characters dropped, then `inline;
    /// filename="..."` with backslashes doubled and quotes escaped; a name with non-ASCII gets "_"
    /// for each non-ASCII character there and the exact name as filename*=UTF-8''... (RFC 5987).
    static std::string contentDisposition(std::string_view fileName);
};

} // namespace postlark

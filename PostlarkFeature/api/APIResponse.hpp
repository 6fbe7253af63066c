// APIResponse.hpp - the one answer form of every HTTP API route.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace postlark {

/// What a route answers: status, content type, body bytes and any further header fields. The
/// connection's response writer adds the framing headers (Content-Type, Content-Length,
/// Connection) and sends `headers` after them.
///
/// Header-only on purpose: the compatibility and agent layers build responses too and link below
/// the api layer.
struct APIResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;

    /// A plain-text answer: "text/plain" without a charset parameter, the text's bytes as the body.
    static APIResponse text(std::string_view text, int status) {
        return APIResponse{status, "text/plain", std::string(text), {}};
    }

    friend bool operator==(const APIResponse&, const APIResponse&) = default;
};

} // namespace postlark

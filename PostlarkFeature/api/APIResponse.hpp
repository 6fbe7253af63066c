// APIResponse.hpp - the one answer form of every HTTP API route.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace postlark {

/// What a route answers: status, content type, body bytes and any further header fields. The
/// connection's response writer adds the framing headers (Content-Type, Content-Length,
/// Connection) and sends `headers` after them.
struct APIResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;

    /// A plain-text answer: "text/plain" without a charset parameter, the text's bytes as the body.
    static APIResponse text(std::string_view text, int status) {
        return APIResponse{status, "text/plain", std::string(text), {}};
    }

    /// The JSON error answer of every route family: {"error": message} as "application/json", with
    /// "/" written as "\/" like every native JSON answer.
    static APIResponse jsonError(int status, std::string_view message);
    /// 500 {"error":"Internal server error"}: route work that failed.
    static APIResponse serverError() { return jsonError(500, "Internal server error"); }

    friend bool operator==(const APIResponse&, const APIResponse&) = default;
};

} // namespace postlark

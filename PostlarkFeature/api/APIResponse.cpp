// APIResponse.cpp - the one answer form of every HTTP API route.
#include "api/APIResponse.hpp"

#include "text/JSONWriter.hpp"

namespace postlark {

APIResponse APIResponse::jsonError(int status, std::string_view message) {
    std::string body = "{\"error\":";
    JSONWriter::appendString(body, message, JSONWriter::Options{.escapeSlash = true});
    body += '}';
    return APIResponse{status, "application/json", std::move(body), {}};
}

} // namespace postlark

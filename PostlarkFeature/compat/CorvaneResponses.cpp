// CorvaneResponses.cpp - the compatibility routes' non-JSON answers and response headers.
#include "compat/CorvaneResponses.hpp"

#include "text/UTF8.hpp"

namespace postlark {

namespace {

/// RFC 5987 attr-char: what filename*= carries without percent-encoding.
bool isAttrChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

APIResponse CorvaneResponses::methodNotAllowed() {
    return APIResponse::text("", 405);
}

APIResponse CorvaneResponses::withSafetyHeaders(APIResponse response) {
    response.headers.insert_or_assign("Content-Security-Policy", "sandbox");
    response.headers.insert_or_assign("X-Content-Type-Options", "nosniff");
    return response;
}

std::string CorvaneResponses::contentDisposition(std::string_view fileName) {
    // Control characters go first: CR and LF would end the header field, the rest confuse parsers.
    std::string exact;    // well-formed UTF-8 (ill-formed bytes as U+FFFD)
    std::string fallback; // ASCII, "_" for each non-ASCII character
    bool nonASCII = false;
    for (std::size_t pos = 0; pos < fileName.size();) {
        const char32_t c = UTF8::decode(fileName, pos);
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c < 0x80) {
            exact.push_back(static_cast<char>(c));
            fallback.push_back(static_cast<char>(c));
            continue;
        }
        nonASCII = true;
        UTF8::append(exact, c);
        fallback.push_back('_');
    }

    std::string value = "inline; filename=\"";
    for (char c : fallback) {
        if (c == '\\' || c == '"')
            value.push_back('\\');
        value.push_back(c);
    }
    value.push_back('"');
    if (!nonASCII)
        return value;

    static constexpr char hex[] = "0123456789ABCDEF";
    value += "; filename*=UTF-8''";
    for (char c : exact) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAttrChar(byte)) {
            value.push_back(c);
            continue;
        }
        value.push_back('%');
        value.push_back(hex[byte >> 4]);
        value.push_back(hex[byte & 0x0F]);
    }
    return value;
}

} // namespace postlark

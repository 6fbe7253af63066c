// CorvaneRoutesMessage.cpp - one stored message: its detail, its header fields and one of its parts.
#include "compat/CorvaneRoutes.hpp"

#include "compat/CorvaneConversion.hpp"
#include "compat/CorvaneJSON.hpp"
#include "store/StoreFileSystem.hpp"
#include "text/UTF8.hpp"

#include <algorithm>

namespace postlark {

namespace {

/// RFC 5987 attr-char: what filename*= carries without percent-encoding.
bool isAttrChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

asio::awaitable<APIResponse> CorvaneRoutes::handleMessage(const Request& request) const {
    MessagePtr message = findMessage(request.id, true);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    const CorvaneMessageDetail detail =
        CorvaneConversion::makeDetail(*message, context->storage->headerBlock(*message));
    // On the store's current version, so a tag change made since the lookup is kept; a failed save
    // keeps this answer and announces nothing.
    context->markRead(*message);
    co_return CorvaneJSON::response(detail.toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::handleHeaders(const Request& request) const {
    MessagePtr message = findMessage(request.id);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    nlohmann::json fields = nlohmann::json::object();
    for (auto& [name, values] : context->storage->headerBlock(*message).groupedByCanonicalName())
        fields[name] = std::move(values);
    co_return CorvaneJSON::response(std::move(fields));
}

asio::awaitable<APIResponse> CorvaneRoutes::handlePart(const Request& request) const {
    MessagePtr message = findMessage(request.id);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    const auto& attachments = message->attachments;
    auto attachment = std::find_if(attachments.begin(), attachments.end(),
                                   [&](const EmailAttachment& a) { return a.partID == request.partID; });
    if (attachment == attachments.end())
        co_return APIResponse::text(pageNotFoundText, 404);

    std::optional<std::string> bytes;
    try {
        // Opened only below the message's own directory: a hand-edited record may name any path.
        bytes = context->storage->openFile(*message, attachment->storage.relativePath).read();
    } catch (...) {
        bytes.reset();
    }
    if (!bytes)
        co_return APIResponse::text(pageNotFoundText, 404);
    co_return withSafetyHeaders(
        APIResponse{200,
                    attachment->mimeType,
                    std::move(*bytes),
                    {{"Content-Disposition", contentDisposition(attachment->fileName)}}});
}

std::string CorvaneRoutes::contentDisposition(std::string_view fileName) {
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

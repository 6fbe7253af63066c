// CorvaneRoutesMessage.cpp - one stored message: its detail, its header fields and one of its parts.
#include "compat/CorvaneRoutes.hpp"

#include "compat/CorvaneConversion.hpp"
#include "compat/CorvaneJSON.hpp"
#include "compat/CorvaneResponses.hpp"
#include "store/StoreFileSystem.hpp"

#include <algorithm>

namespace postlark {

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
    co_return CorvaneResponses::withSafetyHeaders(
        APIResponse{200,
                    attachment->mimeType,
                    std::move(*bytes),
                    {{"Content-Disposition", CorvaneResponses::contentDisposition(attachment->fileName)}}});
}

} // namespace postlark

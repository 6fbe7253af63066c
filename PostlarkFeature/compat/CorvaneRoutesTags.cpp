// CorvaneRoutesTags.cpp - renaming and removing one tag on every message.
#include "compat/CorvaneRoutes.hpp"

#include "model/MessageTags.hpp"

namespace postlark {

namespace {

constexpr std::string_view tagNotFoundPrefix = "tag not found: ";

} // namespace

asio::awaitable<APIResponse> CorvaneRoutes::handleTagRename(const Request& request) const {
    if (request.body.empty())
        co_return APIResponse::text(emptyBodyText, 400);
    auto decoded = TagRenameRequest::decode(request.body);
    if (!decoded)
        co_return APIResponse::text(invalidBodyText, 400);
    const std::string newName = decoded->name.value_or(std::string());
    // The new name is judged first: a bad one is reported even when the old tag does not exist.
    if (!MessageTags::normalizeTag(newName))
        co_return APIResponse::text("invalid tag name: " + newName, 400);
    if (!context->tagExists(request.name))
        co_return APIResponse::text(std::string(tagNotFoundPrefix) + std::string(request.name), 400);

    std::int64_t renamed = 0;
    try {
        renamed = context->storage->renameTag(std::string(request.name), newName);
    } catch (...) {
        // Messages before the failing one may have been saved already.
        context->onDataChanged();
        co_return APIResponse::text("failed to rename tag", 500);
    }
    if (renamed > 0)
        context->onDataChanged();
    co_return APIResponse::text(okText, 200);
}

asio::awaitable<APIResponse> CorvaneRoutes::handleTagDelete(const Request& request) const {
    if (!context->tagExists(request.name))
        co_return APIResponse::text(std::string(tagNotFoundPrefix) + std::string(request.name), 400);

    std::int64_t removed = 0;
    try {
        removed = context->storage->deleteTag(std::string(request.name));
    } catch (...) {
        // Messages before the failing one may have been saved already.
        context->onDataChanged();
        co_return APIResponse::text("failed to delete tag", 500);
    }
    if (removed > 0)
        context->onDataChanged();
    co_return APIResponse::text(okText, 200);
}

} // namespace postlark

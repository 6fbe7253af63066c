// CorvaneRoutesTags.cpp - renaming and removing one tag on every message.
#include "compat/CorvaneRoutes.hpp"

#include "api/RouteFailureLog.hpp"
#include "model/MessageTags.hpp"

namespace postlark {

namespace {

constexpr std::string_view tagNotFoundPrefix = "tag not found: ";

/// Runs one store operation over every message carrying a tag and announces what it changed. A
/// failure is announced too, since messages before the failing one may have been saved already.
template <class Operation>
APIResponse changeEverywhere(const APIContext& context, Operation operation, std::string_view failure,
                             std::string& reason) {
    std::int64_t changed = 0;
    try {
        changed = operation(*context.storage);
    } catch (...) {
        reason = RouteFailureLog::currentReason();
        context.onDataChanged();
        return APIResponse::text(failure, 500);
    }
    if (changed > 0)
        context.onDataChanged();
    return APIResponse::text(CorvaneRoutes::okText, 200);
}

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

    co_return changeEverywhere(
        *context,
        [&](EmailStorage& storage) { return storage.renameTag(std::string(request.name), newName); },
        "failed to rename tag", request.failure);
}

asio::awaitable<APIResponse> CorvaneRoutes::handleTagDelete(const Request& request) const {
    if (!context->tagExists(request.name))
        co_return APIResponse::text(std::string(tagNotFoundPrefix) + std::string(request.name), 400);

    co_return changeEverywhere(
        *context, [&](EmailStorage& storage) { return storage.deleteTag(std::string(request.name)); },
        "failed to delete tag", request.failure);
}

} // namespace postlark

// CorvaneRoutesList.cpp - the compatibility routes over the message list: info, list, read state,
// deletion, tags of many messages, and the filter-query search.
#include "compat/CorvaneRoutes.hpp"

#include "api/RouteFailureLog.hpp"
#include "compat/CorvaneConversion.hpp"
#include "compat/CorvaneJSON.hpp"
#include "compat/CorvanePageBounds.hpp"
#include "model/MessageTags.hpp"
#include "platform/ProcessMemory.hpp"
#include "store/EmailStorage.hpp"
#include "store/SearchQuery.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>

namespace postlark {

namespace {

constexpr std::string_view updateFailureText = "failed to update messages";
constexpr std::string_view deleteFailureText = "failed to delete messages";
constexpr std::string_view tagsFailureText = "failed to update tags";
constexpr std::string_view noSearchQueryText = "Error: no search query";

std::string queryItem(const CorvaneRoutes::Query& query, const char* name) {
    auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

std::int64_t unreadCount(const std::vector<MessagePtr>& messages) {
    return std::count_if(messages.begin(), messages.end(), [](const MessagePtr& m) { return !m->isRead; });
}

} // namespace

// MARK: - Server information

asio::awaitable<APIResponse> CorvaneRoutes::handleInfo(const Request&) const {
    EmailStorage& storage = *context->storage;
    const EmailStorage::Counts counts = storage.counts(false);
    const EmailStorage::Counts everything = storage.counts(true);
    const double uptime = Date::now().secondsSinceReference - context->startedAt.secondsSinceReference;

    CorvaneInfo info{
        .database = storage.rootPath().string(),
        .databaseSize = everything.bytes,
        .latestVersion = "disabled",
        .messages = counts.total,
        .runtimeStats = {.memory = ProcessMemory::residentBytes(),
                         .messagesDeleted = context->deletedThisSession(),
                         .smtpAccepted = everything.total,
                         .smtpAcceptedSize = everything.bytes,
                         .smtpIgnored = 0,
                         .smtpRejected = 0,
                         .uptime = static_cast<std::int64_t>(uptime)},
        .tags = visibleTagCounts(),
        .unread = counts.unread,
        .version = context->appVersion,
    };
    co_return CorvaneJSON::response(info.toJSON());
}

// MARK: - Message list

asio::awaitable<APIResponse> CorvaneRoutes::handleMessageList(const Request& request) const {
    const CorvanePageBounds bounds = CorvanePageBounds::read(request.query);
    EmailStorage::Page page = context->storage->page(bounds.start, bounds.limit, false);
    CorvaneMessagesResponse response{
        .count = static_cast<std::int64_t>(page.messages.size()),
        .messages = summaries(page.messages),
        .messagesCount = page.total,
        .messagesUnread = page.unread,
        .start = bounds.start,
        .tags = tagNames(),
        .total = page.total,
        .unread = page.unread,
    };
    co_return CorvaneJSON::response(response.toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::handleMessagesUpdate(const Request& request) const {
    if (request.body.empty())
        co_return APIResponse::text(emptyBodyText, 400);
    auto decoded = MessagesUpdateRequest::decode(request.body);
    if (!decoded)
        co_return APIResponse::text(invalidBodyText, 400);

    EmailStorage& storage = *context->storage;
    std::vector<MessagePtr> targets;
    if (decoded->search && !UnicodeSets::trimmed(*decoded->search).empty())
        targets = searchMessages(*decoded->search);
    else if (!decoded->ids || decoded->ids->empty())
        targets = storage.allMessages(false);
    else
        targets = resolveIDs(*decoded->ids);

    const bool state = decoded->read.value_or(false);
    bool changed = false;
    bool failed = false;
    for (const MessagePtr& target : targets) {
        if (target->isRead == state)
            continue;
        try {
            // Set on the store's current version in one operation, so a tag change made by another
            // request since the targets were read is kept. Nothing back: no longer indexed, skipped.
            if (storage.setReadState(target->id, state))
                changed = true;
        } catch (...) {
            if (!failed)
                request.failure = RouteFailureLog::currentReason();
            failed = true;
        }
    }
    if (changed)
        context->onDataChanged();
    co_return APIResponse::text(failed ? updateFailureText : okText, failed ? 500 : 200);
}

asio::awaitable<APIResponse> CorvaneRoutes::handleMessagesDelete(const Request& request) const {
    std::optional<std::vector<std::string>> ids;
    if (!request.body.empty()) {
        auto decoded = MessagesDeleteRequest::decode(request.body);
        if (!decoded)
            co_return APIResponse::text(invalidBodyText, 400);
        ids = std::move(decoded->ids);
    }
    const bool everything = !ids || ids->empty();
    co_return deleteForGood(everything ? context->storage->allMessages(false) : resolveIDs(*ids),
                            request.failure);
}

// MARK: - Tags of many messages

asio::awaitable<APIResponse> CorvaneRoutes::handleTagList(const Request&) const {
    co_return CorvaneJSON::response(nlohmann::json(tagNames()));
}

asio::awaitable<APIResponse> CorvaneRoutes::handleTagsSet(const Request& request) const {
    if (request.body.empty())
        co_return APIResponse::text(emptyBodyText, 400);
    auto decoded = TagsSetRequest::decode(request.body);
    if (!decoded)
        co_return APIResponse::text(invalidBodyText, 400);
    if (!decoded->ids || decoded->ids->empty())
        co_return APIResponse::text(okText, 200);

    EmailStorage& storage = *context->storage;
    const std::vector<std::string> tags = decoded->tags.value_or(std::vector<std::string>{});
    bool changed = false;
    bool failed = false;
    for (const MessagePtr& target : resolveIDs(*decoded->ids)) {
        try {
            // setTags starts from the store's current version, so a read flag set meanwhile is kept.
            MessagePtr after = storage.setTags(*target, tags);
            if (after->tags() != target->tags())
                changed = true;
        } catch (...) {
            // The store has no set-tags-if-indexed operation: for a message deleted since it was
            // resolved, setTags falls back to our copy and fails to write into its removed
            // directory. Such a target is skipped like an unknown id, not reported as a failure.
            if (storage.message(target->id) && !failed) {
                request.failure = RouteFailureLog::currentReason();
                failed = true;
            }
        }
    }
    if (changed)
        context->onDataChanged();
    co_return APIResponse::text(failed ? tagsFailureText : okText, failed ? 500 : 200);
}

// MARK: - Search

std::vector<MessagePtr> CorvaneRoutes::searchMessages(std::string_view text) const {
    return context->search().matching(SearchQuery::parse(text));
}

asio::awaitable<APIResponse> CorvaneRoutes::handleSearch(const Request& request) const {
    const std::vector<MessagePtr> matches = searchMessages(queryItem(request.query, "query"));
    const CorvanePageBounds bounds = CorvanePageBounds::read(request.query);
    // Never start + limit: an unlimited page has the largest int64 as its limit.
    const auto found = static_cast<std::int64_t>(matches.size());
    std::vector<MessagePtr> page;
    if (bounds.start < found) {
        const std::int64_t end = bounds.start + std::min(bounds.limit, found - bounds.start);
        page.assign(matches.begin() + bounds.start, matches.begin() + end);
    }
    const EmailStorage::Counts counts = context->storage->counts(false);
    CorvaneMessagesResponse response{
        .count = static_cast<std::int64_t>(page.size()),
        .messages = summaries(page),
        .messagesCount = found,
        .messagesUnread = unreadCount(matches),
        .start = bounds.start,
        .tags = tagNames(),
        .total = counts.total,
        .unread = counts.unread,
    };
    co_return CorvaneJSON::response(response.toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::handleSearchDelete(const Request& request) const {
    const std::string text = queryItem(request.query, "query");
    if (UnicodeSets::trimmed(text).empty())
        co_return APIResponse::text(noSearchQueryText, 400);
    const std::vector<MessagePtr> matches = searchMessages(text);
    if (matches.empty())
        co_return APIResponse::text(okText, 200);
    co_return deleteForGood(matches, request.failure);
}

// MARK: - Shared by the routes

std::vector<MessagePtr> CorvaneRoutes::resolveIDs(const std::vector<std::string>& ids) const {
    std::vector<MessagePtr> messages;
    for (const std::string& id : ids)
        if (MessagePtr message = findMessage(id))
            messages.push_back(std::move(message));
    return messages;
}

std::vector<CorvaneMessageSummary> CorvaneRoutes::summaries(const std::vector<MessagePtr>& page) const {
    std::vector<CorvaneMessageSummary> result;
    result.reserve(page.size());
    // Listing records keep their snippet, so a page reads no bodies.
    for (const MessagePtr& message : page)
        result.push_back(CorvaneConversion::makeSummary(*message, context->storage->headerBlock(*message),
                                                        EmailStorage::snippet(message)));
    return result;
}

std::map<std::string, std::int64_t> CorvaneRoutes::visibleTagCounts() const {
    return context->tagCounts();
}

std::vector<std::string> CorvaneRoutes::tagNames() const {
    std::vector<std::string> names;
    for (const auto& [tag, count] : visibleTagCounts())
        names.push_back(tag);
    MessageTags::sortTags(names);
    return names;
}

APIResponse CorvaneRoutes::deleteForGood(const std::vector<MessagePtr>& targets, std::string& failure) const {
    EmailStorage& storage = *context->storage;
    std::int64_t deleted = 0;
    std::int64_t failed = 0;
    for (const MessagePtr& target : targets) {
        // The store deletes a record it no longer indexes without complaint (its directory is gone
        // already) and has no delete-if-indexed operation: ask first, so a message another request
        // deleted meanwhile, or an id given twice, is not counted again.
        if (!storage.message(target->id))
            continue;
        try {
            storage.deletePermanently(*target);
            ++deleted;
        } catch (...) {
            if (failed++ == 0)
                failure = RouteFailureLog::currentReason();
        }
    }
    if (deleted > 0) {
        context->addDeletions(deleted);
        context->onDataChanged();
    }
    if (failed == 0)
        return APIResponse::text(okText, 200);
    // The fixed text first, for clients that compare it; then how many went and how many stay.
    return APIResponse::text(std::string(deleteFailureText) + ": " + std::to_string(deleted) + " deleted, " +
                                 std::to_string(failed) + " failed",
                             500);
}

} // namespace postlark

// CorvaneRoutes.hpp - the compatibility routes under /api/v1 and the message views under /view/.
#pragma once

#include "api/APIResponse.hpp"
#include "compat/CorvaneRecords.hpp"
#include "compose/APIContext.hpp"
#include "model/Date.hpp"
#include "model/EmailMessage.hpp"
#include "model/RawHeaders.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The Corvane-style REST routes and the message view routes, over the router's context. Each
/// answers with a response when one of its routes matches and with nothing otherwise, so the router
/// can try the next family. Neither fails: its own errors are answered as responses. It raises the
/// context's deletion counter after deletions and calls `onDataChanged` after changes.
///
/// Holds nothing that changes; many requests may be answered at once. The handlers call the store,
/// which blocks: the router runs them on the shared task pool. Records are converted by
/// `CorvaneConversion` and written by `CorvaneJSON`; plain answers and headers are
/// `CorvaneResponses`', the page of a list `CorvanePageBounds`.
struct CorvaneRoutes {
    using Query = std::map<std::string, std::string>;

    /// What a route handler is given besides the context: the request and the path's placeholders
    /// (empty when its row has none). The references live until the handler's answer is given.
    struct Request {
        const std::string& method;
        const Query& query;
        const std::string& body;
        std::string_view id;
        std::string_view name;
        std::string_view partID;
        /// Why a handler answers 500, when it caught the failure: the dispatcher logs it with the
        /// route (`RouteFailureLog`).
        mutable std::string failure = {};
    };

    /// A route handler: always answers.
    using Handler = asio::awaitable<APIResponse> (CorvaneRoutes::*)(const Request&) const;

    /// One row of the route table. Components are compared whole and case-sensitively; "{id}",
    /// "{name}" and "{partID}" stand for any one component. A row without a handler gives no
    /// response until its route is built.
    struct Route {
        std::vector<std::string_view> path;
        std::string_view method;
        Handler handler;
    };

    /// How a request resolves against the route table.
    struct Resolution {
        enum class Kind { route, methodNotAllowed, pageNotFound, none };
        Kind kind = Kind::none;
        const Route* route = nullptr;
        std::string_view id;
        std::string_view name;
        std::string_view partID;
    };

    std::shared_ptr<APIContext> context;

    /// `rest` is the request path after "/view/" (possibly empty).
    asio::awaitable<std::optional<APIResponse>> handleView(std::string method, std::string rest) const;

    /// `components` are the path pieces after /api/v1 (empty pieces dropped, already decoded).
    asio::awaitable<std::optional<APIResponse>>
    handle(std::string method, std::vector<std::string> components, Query query, std::string body) const;

    // MARK: Dispatch

    static const std::vector<Route>& routeTable();
    /// The row for the request: the method is decided before anything else, so a known path with
    /// another method is methodNotAllowed; unmatched paths below message are pageNotFound.
    static Resolution resolve(std::string_view method, const std::vector<std::string>& components);

    // MARK: Texts shared by the routes

    static constexpr std::string_view okText = "ok";
    static constexpr std::string_view emptyBodyText = "EOF";
    static constexpr std::string_view invalidBodyText = "invalid request body";
    static constexpr std::string_view pageNotFoundText = "404 page not found";

    // MARK: Routes answered here

    /// GET webui: the fixed web UI configuration.
    asio::awaitable<APIResponse> webUI(const Request& request) const;
    /// GET message/<id>/raw: the stored raw source as message/rfc822; never marks the message read.
    asio::awaitable<APIResponse> rawSource(const Request& request) const;

    // MARK: Message list, tag and server routes

    /// GET info: counts, sizes, tags, the store's path, resident memory, deletions and uptime.
    asio::awaitable<APIResponse> handleInfo(const Request& request) const;
    /// GET messages: one page of summaries of the messages outside the Trash.
    asio::awaitable<APIResponse> handleMessageList(const Request& request) const;
    /// PUT messages: sets the read flag of the messages a non-blank "Search" finds, else of the
    /// "IDs", else of every message outside the Trash. Each flag is set on the store's current
    /// version; a failed save leaves the others done and answers 500 "failed to update messages".
    asio::awaitable<APIResponse> handleMessagesUpdate(const Request& request) const;
    /// DELETE messages: deletes the "IDs" for good, or every message outside the Trash for an empty
    /// body, {} or []; see `deleteForGood`.
    asio::awaitable<APIResponse> handleMessagesDelete(const Request& request) const;
    /// GET tags: the tags in use outside the Trash, as a JSON array in tag order.
    asio::awaitable<APIResponse> handleTagList(const Request& request) const;
    /// PUT tags: sets the tags of the "IDs" (none: nothing changes) on their current versions; a
    /// failed save leaves the others done and answers 500 "failed to update tags".
    asio::awaitable<APIResponse> handleTagsSet(const Request& request) const;

    // MARK: Search routes

    /// The messages the filter query finds, newest first: outside the Trash unless it says
    /// "in:trash". Never fails.
    std::vector<MessagePtr> searchMessages(std::string_view text) const;
    /// GET search: one page of the matches, with totals over all matches and the whole store.
    asio::awaitable<APIResponse> handleSearch(const Request& request) const;
    /// DELETE search: deletes every match for good; 400 "Error: no search query" for a blank query.
    asio::awaitable<APIResponse> handleSearchDelete(const Request& request) const;

    // MARK: Single-message routes

    /// GET message/<id>: the detail; marks the store's current version read (a failed save keeps
    /// the 200 and announces nothing).
    asio::awaitable<APIResponse> handleMessage(const Request& request) const;
    /// GET message/<id>/headers: the header block grouped by canonical name.
    asio::awaitable<APIResponse> handleHeaders(const Request& request) const;
    /// GET message/<id>/part/<partID>: the first attachment with that exact part id, with its stored
    /// type, a Content-Disposition and the safety headers; 404 when it cannot be read.
    asio::awaitable<APIResponse> handlePart(const Request& request) const;

    // MARK: Tag routes

    /// PUT tags/<name>: renames the tag on every message; the new name is checked before the old
    /// tag's existence. 500 "failed to rename tag" when a save failed (some may have been saved).
    asio::awaitable<APIResponse> handleTagRename(const Request& request) const;
    /// DELETE tags/<name>: removes the tag from every message; 500 "failed to delete tag" when a
    /// save failed.
    asio::awaitable<APIResponse> handleTagDelete(const Request& request) const;

    // MARK: Message views

    /// The HTML body with each cid: reference to one of the message's content ids turned into the
    /// address of its part route; unknown references stay as written.
    static std::string rewriteCIDReferences(std::string_view html, const EmailMessage& message);
    /// The part route's address for a content id of `contentIDs` (content id to part id, looked up
    /// exactly), or nothing.
    static std::optional<std::string> partURL(const std::string& contentID,
                                              const std::map<std::string, std::string>& contentIDs,
                                              const EmailMessage& message);

    // MARK: Shared by the routes

    /// The message an id names ("latest" in any case, or a UUID, Trash included); nothing for an
    /// unknown id or a failed lookup. With `bodies`, the full record (`APIContext::fullRecord`):
    /// every route reads bodies through this, never from an index record directly.
    MessagePtr findMessage(std::string_view id, bool bodies = false) const;
    /// The messages the ids name, in order (twice for an id given twice); others are skipped.
    std::vector<MessagePtr> resolveIDs(const std::vector<std::string>& ids) const;
    /// The summaries of one page, each from its full record and header block.
    std::vector<CorvaneMessageSummary> summaries(const std::vector<MessagePtr>& page) const;
    /// Messages per tag outside the Trash, one entry per tag ignoring case (`APIContext::tagCounts`).
    std::map<std::string, std::int64_t> visibleTagCounts() const;
    /// The tag names of `visibleTagCounts`, in tag order.
    std::vector<std::string> tagNames() const;
    /// Deletes the targets for good, one by one; a target no longer indexed by its turn is skipped,
    /// a failed deletion does not stop the others. The deletions are counted under the context's
    /// lock and announced once. "ok", or 500 "failed to delete messages: <n> deleted, <m> failed"
    /// when any failed, with the first failure's message in `failure`. A failed message stays where
    /// it was, listed and whole (`EmailStorage::deletePermanently`).
    APIResponse deleteForGood(const std::vector<MessagePtr>& targets, std::string& failure) const;
    /// "<method> /api/v1/<path pattern>" of a route table row, as the failure log names it.
    static std::string routeName(const Route& route);

    // MARK: Send route

    /// POST send: composes the body's message, stores it in the mailbox "api" and answers its id;
    /// every answer, failures included, is JSON.
    asio::awaitable<APIResponse> handleSend(const Request& request) const;

    // MARK: Check routes

    /// GET message/<id>/html-check: the HTML-check record; 400 text for a message without HTML.
    asio::awaitable<APIResponse> handleHTMLCheck(const Request& request) const;
    /// GET message/<id>/link-check: the message's links, fetched only with a true "live" item.
    /// The fetches are awaited, so no pool thread waits on the network.
    asio::awaitable<APIResponse> handleLinkCheck(const Request& request) const;
    /// GET message/<id>/checks: the quality report through the checks writer's format.
    asio::awaitable<APIResponse> handleChecks(const Request& request) const;
};

} // namespace postlark

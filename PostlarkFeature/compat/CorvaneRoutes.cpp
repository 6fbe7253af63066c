// CorvaneRoutes.cpp - the compatibility routes under /api/v1 and the message views under /view/.
#include "compat/CorvaneRoutes.hpp"

#include "api/RouteFailureLog.hpp"
#include "compat/CorvaneJSON.hpp"
#include "compat/CorvaneResponses.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageFile.hpp"
#include "text/JSONWriter.hpp"

#include <ctime>

namespace postlark {

namespace {

// The body of the 500 answered when a message is still listed but its source could not be read.
constexpr std::string_view rawReadFailureText = "failed to read message source";

// Only a component of more than two characters between braces counts, so "{}" is literal.
// `matches` uses this so an unknown placeholder such as "{x}" never matches a request component
// that happens to read "{x}".
bool isPlaceholder(std::string_view component) {
    return component.size() > 2 && component.front() == '{' && component.back() == '}';
}

/// Whether the components have the row's shape; fills the placeholders of `resolution`.
bool matches(const CorvaneRoutes::Route& route, const std::vector<std::string>& components,
             CorvaneRoutes::Resolution& resolution) {
    // Components are matched one to one, so a row never matches a longer or shorter path as a
    // prefix.
    if (route.path.size() != components.size())
        return false;
    // Placeholders are collected in a local so that a failed match leaves the caller's resolution
    // untouched. For example, row message/{id}/raw against message/abc/headers captures id "abc",
    // then fails on "raw" versus "headers" and returns false.
    CorvaneRoutes::Resolution captured;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string_view pattern = route.path[i];
        const std::string_view component = components[i];
        if (pattern == "{id}")
            captured.id = component;
        else if (pattern == "{name}")
            captured.name = component;
        else if (pattern == "{partID}")
            captured.partID = component;
        else if (isPlaceholder(pattern) || pattern != component)
            return false;
    }
    // Only the three placeholder views are filled here; `resolve` sets the kind and the row. The
    // views point into `components`, which must outlive the resolution.
    resolution = captured;
    return true;
}

} // namespace

// MARK: - Entry points

asio::awaitable<std::optional<APIResponse>> CorvaneRoutes::handle(std::string method,
                                                                  std::vector<std::string> components,
                                                                  Query query, std::string body) const {
    const Resolution resolution = resolve(method, components);
    switch (resolution.kind) {
    // Nothing matched in this family, so the router can try the next one.
    case Resolution::Kind::none:
        co_return std::nullopt;
    case Resolution::Kind::methodNotAllowed:
        co_return CorvaneResponses::methodNotAllowed();
    case Resolution::Kind::pageNotFound:
        co_return APIResponse::text(pageNotFoundText, 404);
    case Resolution::Kind::route:
        break;
    }
    // A row without a handler is treated like no match at all, not as an error.
    if (!resolution.route->handler)
        co_return std::nullopt;
    // glibc's localtime_r reads the zone once; this makes dates follow a changed system zone.
    tzset();
    // The references point at this coroutine's own parameters, and the views point into
    // `components`. All of them live in the frame across the co_await.
    const Request request{method, query, body, resolution.id, resolution.name, resolution.partID};
    std::optional<APIResponse> response;
    std::string failure;
    // An exception escaping a handler leaves `response` empty, and its reason is kept for the log
    // line below.
    try {
        response = co_await (this->*resolution.route->handler)(request);
    } catch (...) {
        failure = RouteFailureLog::currentReason();
    }
    // Every 500 says why in the log: an escaped error, or what the handler caught, or its answer.
    if (!response) {
        RouteFailureLog::write(routeName(*resolution.route), failure);
        co_return APIResponse::serverError();
    }
    // A handler that answered 500 itself is logged with the reason it stored in `request.failure`,
    // or else with the body it sent.
    if (response->status == 500)
        RouteFailureLog::write(routeName(*resolution.route),
                               request.failure.empty() ? response->body : request.failure);
    co_return std::move(*response);
}

// For example, the row {"message", "{id}", "raw"} with GET gives "GET /api/v1/message/{id}/raw".
std::string CorvaneRoutes::routeName(const Route& route) {
    std::string name(route.method);
    name += " /api/v1";
    for (std::string_view component : route.path)
        name.append("/").append(component);
    return name;
}

// MARK: - Dispatch

const std::vector<CorvaneRoutes::Route>& CorvaneRoutes::routeTable() {
    // Rows without a handler are answered by routes still to come; until then they fall through.
    static const std::vector<Route> table = {
        {{"info"}, "GET", &CorvaneRoutes::handleInfo},
        {{"webui"}, "GET", &CorvaneRoutes::webUI},
        {{"messages"}, "GET", &CorvaneRoutes::handleMessageList},
        {{"messages"}, "PUT", &CorvaneRoutes::handleMessagesUpdate},
        {{"messages"}, "DELETE", &CorvaneRoutes::handleMessagesDelete},
        {{"tags"}, "GET", &CorvaneRoutes::handleTagList},
        {{"tags"}, "PUT", &CorvaneRoutes::handleTagsSet},
        {{"search"}, "GET", &CorvaneRoutes::handleSearch},
        {{"search"}, "DELETE", &CorvaneRoutes::handleSearchDelete},
        {{"send"}, "POST", &CorvaneRoutes::handleSend},
        {{"message", "{id}"}, "GET", &CorvaneRoutes::handleMessage},
        {{"tags", "{name}"}, "PUT", &CorvaneRoutes::handleTagRename},
        {{"tags", "{name}"}, "DELETE", &CorvaneRoutes::handleTagDelete},
        {{"message", "{id}", "headers"}, "GET", &CorvaneRoutes::handleHeaders},
        {{"message", "{id}", "raw"}, "GET", &CorvaneRoutes::rawSource},
        {{"message", "{id}", "html-check"}, "GET", &CorvaneRoutes::handleHTMLCheck},
        {{"message", "{id}", "link-check"}, "GET", &CorvaneRoutes::handleLinkCheck},
        {{"message", "{id}", "checks"}, "GET", &CorvaneRoutes::handleChecks},
        {{"message", "{id}", "part", "{partID}"}, "GET", &CorvaneRoutes::handlePart},
    };
    // The function-local static is built once, with thread-safe initialisation, so the `Route`
    // pointers handed out in resolutions stay valid for the whole program.
    return table;
}

CorvaneRoutes::Resolution CorvaneRoutes::resolve(std::string_view method,
                                                 const std::vector<std::string>& components) {
    // This records whether any row's path matched, whatever its method, so that a known path with
    // an unlisted method becomes 405 rather than falling through.
    bool pathKnown = false;
    for (const Route& route : routeTable()) {
        Resolution resolution;
        if (!matches(route, components, resolution))
            continue;
        pathKnown = true;
        // Methods are compared exactly, including case.
        if (route.method != method)
            continue;
        resolution.kind = Resolution::Kind::route;
        resolution.route = &route;
        return resolution;
    }
    // For example, PUT info gives methodNotAllowed and GET message/abc/foo gives pageNotFound. GET
    // message alone (one component) and GET foo both give none.
    Resolution unmatched;
    if (pathKnown)
        unmatched.kind = Resolution::Kind::methodNotAllowed;
    else if (components.size() >= 2 && components.front() == "message")
        unmatched.kind = Resolution::Kind::pageNotFound;
    return unmatched;
}

// MARK: - Routes answered here

asio::awaitable<APIResponse> CorvaneRoutes::webUI(const Request&) const {
    // Every value is fixed; nothing is read from the context.
    CorvaneWebUIConfiguration configuration{
        .label = "Postlark",
        .messageRelay = {.enabled = false,
                         .smtpServer = "",
                         .returnPath = "",
                         .allowedRecipients = "",
                         .blockedRecipients = "",
                         .overrideFrom = "",
                         .preserveMessageIDs = false,
                         .recipientAllowlist = ""},
        .spamAssassin = false,
        .chaosEnabled = false,
        .duplicatesIgnored = false,
        .hideDeleteAllButton = false,
    };
    co_return CorvaneJSON::response(configuration.toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::rawSource(const Request& request) const {
    // The index record is enough here, because only the stored raw data is read, not the bodies.
    MessagePtr message = findMessage(request.id);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);

    std::optional<std::string> bytes;
    try {
        // Read only below the message's own directory: a hand-edited record may name any path.
        bytes = context->storage->rawData(*message);
    } catch (const MessageFile::Refused& refused) {
        // The store refused the record's path, and the explanation is passed to the client as 403.
        co_return APIResponse::text("message source refused: " + std::string(refused.explanation()), 403);
    } catch (...) {
        // Any other failure is stored in the mutable `failure`, so that `handle` logs it with the
        // 500 below.
        request.failure = RouteFailureLog::currentReason();
        bytes.reset();
    }
    // A message deleted between the lookup and the read is not found; one still listed has lost
    // or never had a readable source.
    if (!bytes && !findMessage(message->id.string()))
        co_return APIResponse::text(pageNotFoundText, 404);
    // The message is still found but gave no bytes: this counts as a server failure, not as a
    // missing page.
    if (!bytes)
        co_return APIResponse::text(rawReadFailureText, 500);
    co_return APIResponse{200, "message/rfc822", std::move(*bytes), {}};
}

// MARK: - Reading stored mail

MessagePtr CorvaneRoutes::findMessage(std::string_view id, bool bodies) const {
    // The lookup covers "latest" and ids; without `bodies` the index record is returned as it is.
    MessagePtr message = context->findMessage(id);
    if (!message || !bodies)
        return message;
    // A failure to load the full record is turned into nullptr, so callers answer exactly as for
    // an unknown id.
    try {
        return context->fullRecord(*message);
    } catch (...) {
        return nullptr;
    }
}

} // namespace postlark

// CorvaneRoutesChecks.cpp - the HTML check, link check and quality checks of one stored message.
#include "compat/CorvaneRoutes.hpp"

#include "api/RouteFailureLog.hpp"
#include "checks/CorvaneHTMLCheck.hpp"
#include "checks/CorvaneLinkCheck.hpp"
#include "checks/EmailChecksDTO.hpp"
#include "checks/EmailQualityValidator.hpp"
#include "checks/LinkChecker.hpp"
#include "checks/LinkExtraction.hpp"
#include "compat/CorvaneJSON.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace postlark {

namespace {

constexpr std::string_view noHTMLText = "message does not contain HTML";
constexpr std::string_view encodeFailureText = "failed to encode response";
constexpr std::string_view notCheckedText = "Not checked";

/// Whether the query item is present and, lower-cased, one of "1", "true", "yes", "on".
bool isOn(const CorvaneRoutes::Query& query, const char* name) {
    auto item = query.find(name);
    if (item == query.end())
        return false;
    const std::string value = CaseFolding::lowercased(item->second);
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

} // namespace

asio::awaitable<APIResponse> CorvaneRoutes::handleHTMLCheck(const Request& request) const {
    MessagePtr message = findMessage(request.id, true);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    if (!message->htmlBody || UnicodeSets::trimmed(*message->htmlBody).empty())
        co_return APIResponse::text(noHTMLText, 400);
    const EmailQualityReport report = EmailQualityValidator::validate(*message);
    co_return CorvaneJSON::response(makeHTMLCheck(report, *message->htmlBody).toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::handleLinkCheck(const Request& request) const {
    MessagePtr message = findMessage(request.id, true);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    std::vector<std::string> links = extractLinks(*message);
    message.reset();

    std::vector<CorvaneLinkCheck::Link> rows;
    if (isOn(request.query, "live")) {
        // Suspends this task until the checker's own thread is done; the pool thread is free meanwhile.
        rows = co_await LinkChecker::shared().checkLinks(std::move(links), isOn(request.query, "follow"));
    } else {
        // Nothing fetched, so no cap on the number of rows either.
        rows.reserve(links.size());
        for (std::string& link : links)
            rows.push_back({std::string(notCheckedText), 0, std::move(link)});
    }
    co_return CorvaneJSON::response(CorvaneLinkCheck(std::move(rows)).toJSON());
}

asio::awaitable<APIResponse> CorvaneRoutes::handleChecks(const Request& request) const {
    MessagePtr message = findMessage(request.id, true);
    if (!message)
        co_return APIResponse::text(pageNotFoundText, 404);
    const EmailChecksDTO record = makeEmailChecksDTO(message->id, EmailQualityValidator::validate(*message));
    // Written straight from the record: a report on hostile mail can hold millions of entries.
    std::optional<std::string> body;
    try {
        body = record.encoded(JSONWriter::Options{.escapeSlash = true});
    } catch (...) {
        request.failure = RouteFailureLog::currentReason();
        body.reset();
    }
    if (!body)
        co_return APIResponse::text(encodeFailureText, 500);
    co_return APIResponse{200, "application/json", std::move(*body), {}};
}

} // namespace postlark

// CorvaneLinkCheck.cpp - the result of a link check: one row per link and the error count.
#include "checks/CorvaneLinkCheck.hpp"

#include "text/HTTPReasonPhrase.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace postlark {

CorvaneLinkCheck::CorvaneLinkCheck(std::vector<Link> rows) : links(std::move(rows)) {
    errors = static_cast<int>(std::count_if(links.begin(), links.end(), [](const Link& link) {
        return link.statusCode >= 400 || (link.statusCode >= 1 && link.statusCode <= 199);
    }));
}

nlohmann::json CorvaneLinkCheck::toJSON() const {
    nlohmann::json rows = nlohmann::json::array();
    for (const Link& link : links)
        rows.push_back({{"Status", link.status}, {"StatusCode", link.statusCode}, {"URL", link.url}});
    return {{"Errors", errors}, {"Links", std::move(rows)}};
}

std::string reasonPhrase(int statusCode) {
    // The link check names fewer codes than the table holds; the rest read as their number.
    static constexpr int namedCodes[] = {200, 201, 202, 204, 301, 302, 303, 304, 307, 308, 400, 401,
                                         403, 404, 405, 408, 410, 429, 451, 500, 502, 503, 504};
    if (std::find(std::begin(namedCodes), std::end(namedCodes), statusCode) != std::end(namedCodes))
        return std::string(HTTPReasonPhrase::of(statusCode));
    return "HTTP " + std::to_string(statusCode);
}

} // namespace postlark

// CorvaneLinkCheck.cpp - the result of a link check: one row per link and the error count.
#include "checks/CorvaneLinkCheck.hpp"

#include <algorithm>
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
    switch (statusCode) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    }
    return "HTTP " + std::to_string(statusCode);
}

} // namespace postlark

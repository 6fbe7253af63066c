// CorvaneLinkCheck.hpp - the result of a link check: one row per link and the error count.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace postlark {

/// The rows of one link check in the order the links were given, with the number of rows that count
/// as errors: status codes of 400 and up, or 1 to 199. A plain value; never fails.
struct CorvaneLinkCheck {
    /// One link's outcome: a reason phrase, an error description or a fixed text, and the status
    /// code (0 when no HTTP answer was obtained).
    struct Link {
        std::string status;
        int statusCode = 0;
        std::string url;

        friend bool operator==(const Link&, const Link&) = default;
    };

    int errors = 0;
    std::vector<Link> links;

    CorvaneLinkCheck() = default;
    /// Counts the errors of `links`.
    explicit CorvaneLinkCheck(std::vector<Link> links);

    /// {"Errors": .., "Links": [{"Status", "StatusCode", "URL"}, ..]}, keys sorted.
    nlohmann::json toJSON() const;
};

/// The reason phrase of the 23 status codes a link check names, else "HTTP <code>".
std::string reasonPhrase(int statusCode);

} // namespace postlark

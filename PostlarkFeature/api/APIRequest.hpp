// APIRequest.hpp - one HTTP API request as the routes see it: method, decoded path and query, headers, body.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

struct HTTPRequest;

/// A request after framing: the target split into its decoded path and query items, header fields
/// keyed by lower-cased name. A plain value.
struct APIRequest {
    using Headers = std::map<std::string, std::string>;
    using Query = std::map<std::string, std::string>;

    std::string method;
    std::string path;
    Query query;
    Headers headers;
    std::string body;

    /// The request as the routes see it; takes the body out of `request`.
    static APIRequest of(HTTPRequest&& request);

    /// The decoded path and query items of a request target; a target that is no URI reference is
    /// the path as sent, with no query. Query names and values are form-decoded ("+" is a space);
    /// the path is only percent-decoded. The last of equal query names wins.
    static std::pair<std::string, Query> splitTarget(std::string_view target);
    /// Header fields keyed by lower-cased name; the last of equal names wins.
    static Headers lowercasedHeaders(const std::vector<std::pair<std::string, std::string>>& fields);
    /// The path split at "/", empty pieces dropped, then "api" and "v1" dropped. Requires a path
    /// equal to "/api/v1" or beginning with "/api/v1/".
    static std::vector<std::string> apiComponents(std::string_view path);
};

} // namespace postlark

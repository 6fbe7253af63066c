// APIRequest.cpp - one HTTP API request as the routes see it: method, decoded path and query, headers, body.
#include "api/APIRequest.hpp"

#include "api/HTTPRequestParser.hpp"
#include "api/URIReference.hpp"
#include "text/CaseFolding.hpp"
#include "text/PercentEncoding.hpp"

#include <algorithm>

namespace postlark {

namespace {

/// A component of a parsed target with its escapes undone; `URIReference::parse` lets through only
/// well-formed escapes, so nothing is left as written in practice.
std::string percentDecoded(std::string_view component) {
    return *PercentEncoding::decoded(component, PercentEncoding::InvalidEscape::keep);
}

/// A query name or value decoded as a form-encoded item: each "+" is a space (what URLSearchParams,
/// Python's requests and Go's url.Values write for one), then the escapes, so a literal plus sign
/// arrives as "%2B".
std::string formDecoded(std::string_view item) {
    std::string spaced(item);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecoded(spaced);
}

} // namespace

APIRequest APIRequest::of(HTTPRequest&& request) {
    auto [path, query] = splitTarget(request.target);
    return APIRequest{std::move(request.method), std::move(path), std::move(query),
                      lowercasedHeaders(request.fields), std::move(request.body)};
}

std::pair<std::string, APIRequest::Query> APIRequest::splitTarget(std::string_view target) {
    auto reference = URIReference::parse(target);
    if (!reference)
        return {std::string(target), {}};
    Query query;
    if (reference->query) {
        std::string_view items = *reference->query;
        std::size_t start = 0;
        while (start <= items.size()) {
            auto amp = items.find('&', start);
            auto end = amp == std::string_view::npos ? items.size() : amp;
            std::string_view item = items.substr(start, end - start);
            if (!item.empty()) {
                auto equals = item.find('=');
                std::string name = formDecoded(item.substr(0, equals));
                std::string value = equals == std::string_view::npos
                                        ? std::string()
                                        : formDecoded(item.substr(equals + 1));
                query.insert_or_assign(std::move(name), std::move(value));
            }
            if (amp == std::string_view::npos)
                break;
            start = amp + 1;
        }
    }
    return {percentDecoded(reference->path), std::move(query)};
}

APIRequest::Headers
APIRequest::lowercasedHeaders(const std::vector<std::pair<std::string, std::string>>& fields) {
    Headers headers;
    for (const auto& [name, value] : fields)
        headers.insert_or_assign(CaseFolding::asciiLowercased(name), value);
    return headers;
}

std::vector<std::string> APIRequest::apiComponents(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            pieces.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (pieces.size() >= 2)
        pieces.erase(pieces.begin(), pieces.begin() + 2);
    else
        pieces.clear();
    return pieces;
}

} // namespace postlark

// CorvanePageBounds.hpp - the page a compatibility list or search route answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace postlark {

/// The "start" and "limit" of a list or search request. An unlimited page has the largest int64 as
/// its limit, so no caller may compute start + limit. A plain value; reading it never fails.
struct CorvanePageBounds {
    std::int64_t start = 0;
    std::int64_t limit = 50;

    /// The query items "start" (default 0) and "limit" (default 50, 0 for unlimited); a negative
    /// or unreadable item keeps its default.
    static CorvanePageBounds read(const std::map<std::string, std::string>& query);

    friend bool operator==(const CorvanePageBounds&, const CorvanePageBounds&) = default;
};

} // namespace postlark

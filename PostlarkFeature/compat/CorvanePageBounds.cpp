// CorvanePageBounds.cpp - the page a compatibility list or search route answers.
#include "compat/CorvanePageBounds.hpp"

#include "text/DecimalInteger.hpp"

#include <limits>
#include <optional>

namespace postlark {

// `item` gives nothing when the key is missing or `DecimalInteger::parse` rejects the text. For
// example, "limit=0" gives the largest int64, "limit=-5" keeps 50, and "start=abc" keeps 0.
CorvanePageBounds CorvanePageBounds::read(const std::map<std::string, std::string>& query) {
    auto item = [&](const char* name) -> std::optional<std::int64_t> {
        auto found = query.find(name);
        if (found == query.end())
            return std::nullopt;
        return DecimalInteger::parse(found->second);
    };
    CorvanePageBounds bounds;
    if (auto start = item("start"); start && *start >= 0)
        bounds.start = *start;
    if (auto limit = item("limit"); limit && *limit >= 0)
        bounds.limit = *limit == 0 ? std::numeric_limits<std::int64_t>::max() : *limit;
    return bounds;
}

} // namespace postlark

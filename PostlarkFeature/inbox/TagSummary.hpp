// TagSummary.hpp - one row of the sidebar's tag list.
#pragma once

#include <cstdint>
#include <string>

namespace postlark {

/// A tag as the tag counts write it and the number of loaded messages carrying it. Identified in
/// lists by `name`; equal when both fields are.
struct TagSummary {
    std::string name;
    std::int64_t count = 0;

    friend bool operator==(const TagSummary&, const TagSummary&) = default;
};

} // namespace postlark

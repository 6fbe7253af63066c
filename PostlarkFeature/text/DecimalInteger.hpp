// DecimalInteger.hpp - strict decimal text of a signed 64-bit integer, as query items give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace postlark {

/// Reads an optional "+" or "-" followed by one or more ASCII digits and nothing else (no blanks),
/// when the number fits a signed 64-bit integer. Pure; never fails.
struct DecimalInteger {
    /// The value, or nothing for any other text (empty, a sign alone, other characters, overflow).
    static std::optional<std::int64_t> parse(std::string_view text);
};

} // namespace postlark

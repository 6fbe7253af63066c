// DecimalInteger.cpp - strict decimal text of a signed 64-bit integer, as query items give it.
#include "text/DecimalInteger.hpp"

#include <limits>

namespace postlark {

std::optional<std::int64_t> DecimalInteger::parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive side.
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        int digit = c - '0';
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == minimum)
        return std::nullopt;
    return -value;
}

} // namespace postlark

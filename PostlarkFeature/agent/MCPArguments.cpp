// MCPArguments.cpp - lenient readers of one agent tool call's arguments.
#include "agent/MCPArguments.hpp"

#include "agent/WaitTimeout.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace postlark {

std::optional<std::string> MCPArguments::text(std::string_view key) const {
    const JSONValue* value = member(key);
    // Only a JSON string counts; a number or boolean under the key gives nothing, not its text.
    const std::string* found = value ? value->asString() : nullptr;
    if (!found)
        return std::nullopt;
    return *found;
}

std::optional<std::int64_t> MCPArguments::integer(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value)
        return std::nullopt;
    // Only doubles are screened here; integers and strings go straight to intValue.
    if (const double* number = value->asNumber()) {
        // Casting a double beyond the 64-bit range is undefined; such a number saturates instead.
        constexpr double twoToThe63 = 9223372036854775808.0;
        if (std::isnan(*number))
            return std::nullopt;
        // For example 1e300 gives INT64_MAX and -1e300 gives INT64_MIN; numbers in range fall
        // through and intValue truncates them.
        if (*number >= twoToThe63)
            return std::numeric_limits<std::int64_t>::max();
        if (*number < -twoToThe63)
            return std::numeric_limits<std::int64_t>::min();
    }
    return value->intValue();
}

std::optional<bool> MCPArguments::flag(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value)
        return std::nullopt;
    return value->boolValue();
}

std::int64_t MCPArguments::budget(std::string_view key, std::int64_t fallback, std::int64_t bound) const {
    auto value = integer(key);
    // With fallback 20 and bound 100: "250" gives 100, 0 or "-5" gives 20, and 7.9 gives 7.
    if (!value || *value <= 0)
        return fallback;
    return std::min(*value, bound);
}

std::int64_t MCPArguments::start() const {
    auto value = integer("start");
    // A negative start, e.g. -3, becomes 0, while any positive value passes unchanged.
    if (!value || *value < 0)
        return 0;
    return *value;
}

double MCPArguments::timeout() const {
    const JSONValue* value = member("timeout_seconds");
    std::optional<double> seconds;
    // A boolean, array, object or null leaves seconds empty and so takes the default.
    if (!value)
        seconds = std::nullopt;
    else if (const std::int64_t* whole = value->asInteger())
        seconds = static_cast<double>(*whole);
    else if (const double* number = value->asNumber())
        seconds = *number;
    else if (const std::string* spelled = value->asString())
        seconds = WaitTimeout::parseText(*spelled);
    // NaN or infinity, whether sent as a number or parsed from text, takes the default before
    // clamping is reached.
    if (!seconds || !std::isfinite(*seconds))
        return WaitTimeout::defaultSeconds;
    return WaitTimeout::clamped(*seconds);
}

std::vector<std::string> MCPArguments::stringList(const JSONValue* value) {
    std::vector<std::string> list;
    if (!value)
        return list;
    if (const auto* array = value->asArray()) {
        for (const auto& element : *array)
            if (const std::string* text = element.asString(); text && !text->empty())
                list.push_back(*text);
        return list;
    }
    const std::string* text = value->asString();
    if (!text)
        return list;
    std::string_view rest = *text;
    // Each turn takes the text before the next comma, or all the rest when none is left, so " a,
    // b,,c " gives "a", "b" and "c".
    while (true) {
        auto comma = rest.find(',');
        auto piece = UnicodeSets::trimmed(rest.substr(0, comma), UnicodeSets::isBlank);
        if (!piece.empty())
            list.emplace_back(piece);
        if (comma == std::string_view::npos)
            return list;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace postlark

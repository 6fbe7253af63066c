// MCPArguments.hpp - lenient readers of one agent tool call's arguments.
#pragma once

#include "agent/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Reads the "arguments" of one tools/call, whatever kind they are: any kind but an object makes
/// every argument absent. A member of an unexpected JSON type counts as absent, so the tool takes its
/// default; refusing a missing required argument is the tool's own business.
///
/// Holds a reference to the arguments, which must outlive it; reading changes nothing, so one
/// reader may be used from any thread. Nothing here throws.
class MCPArguments {
public:
    explicit MCPArguments(const JSONValue& arguments) : arguments_(arguments) {}

    /// The member `key` as sent, of any kind, or nullptr.
    const JSONValue* member(std::string_view key) const { return arguments_.member(key); }

    /// A JSON string, unchanged (the empty string counts as present).
    std::optional<std::string> text(std::string_view key) const;
    /// A JSON integer; a number truncated toward zero, saturating beyond the 64-bit range (NaN is
    /// absent); a string of an optional sign and decimal digits that fits in 64 bits.
    std::optional<std::int64_t> integer(std::string_view key) const;
    /// A JSON boolean, or "true", "1", "yes" / "false", "0", "no" in any letter case.
    std::optional<bool> flag(std::string_view key) const;
    /// A budget or page size: absent, unreadable, zero or negative gives `fallback`; above `bound`
    /// gives `bound`.
    std::int64_t budget(std::string_view key, std::int64_t fallback, std::int64_t bound) const;
    /// The "start" of a page: absent, unreadable or negative gives 0; no upper bound.
    std::int64_t start() const;
    /// "timeout_seconds": a JSON integer or number, or a string read whole as a C-locale double;
    /// anything else, unreadable or not finite gives 30; then bounded to 0...300, fraction kept.
    double timeout() const;
    /// The list argument `key` (see `stringList`).
    std::vector<std::string> list(std::string_view key) const { return stringList(member(key)); }

    /// A list value: a string split at commas, pieces trimmed of blanks (not line breaks) and empty
    /// pieces dropped; an array's non-empty strings untrimmed; anything else (or null) empty.
    static std::vector<std::string> stringList(const JSONValue* value);

private:
    const JSONValue& arguments_;
};

} // namespace postlark

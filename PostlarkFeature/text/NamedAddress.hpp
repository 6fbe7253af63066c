// NamedAddress.hpp - an address header value split into display name and angle-bracketed address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// A header value such as `Ann Lee <ann@example.com>` split for display. The split is exactly that
/// of the ICU expression `^(.+?)\s*<([^>]+)>$` (first match, no options): the name is group 1 with
/// spaces and tabs trimmed, the address group 2. The expression backtracks quadratically (seconds
/// for a 40,000-character value of spaces or "<"); `split` finds the same groups in one pass.
/// A plain value; `split` is stateless, safe on any thread and never fails.
struct NamedAddress {
    /// Absent when the value does not split or its name trims to nothing.
    std::optional<std::string> name;
    /// The bracketed address, or the whole value when it does not split.
    std::string address;

    /// `value` is UTF-8; a value that does not match comes back whole, with no name.
    static NamedAddress split(std::string_view value);

    friend bool operator==(const NamedAddress&, const NamedAddress&) = default;
};

} // namespace postlark

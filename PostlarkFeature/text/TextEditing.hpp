// TextEditing.hpp - literal replacement and joining of byte strings, linear in their input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Plain byte-string edits shared by the parsers, builders and the store: no patterns, one pass
/// each. Pure functions; safe from any thread.
struct TextEditing {
    /// `text` with every occurrence of `from` (not empty) replaced by `to`, left to right, never
    /// looking inside a replacement.
    static std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);
    /// The parts with `separator` between each two.
    static std::string joined(const std::vector<std::string>& parts, std::string_view separator);
};

} // namespace postlark

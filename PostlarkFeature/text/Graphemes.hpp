// Graphemes.hpp - extended grapheme clusters (user-perceived characters) of UTF-8 text.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace postlark {

/// Walks UTF-8 text by extended grapheme clusters (UAX #29) with an ICU character BreakIterator,
/// working on the UTF-8 bytes directly. Expects well-formed UTF-8 (see repairUTF8); ill-formed
/// bytes are read as U+FFFD. Cost is linear in the part of the text walked.
struct Graphemes {
    /// The number of clusters of `text`.
    static std::size_t count(std::string_view text);
    /// The first `limit` clusters of `text` (all of it when it has no more), as a view into it.
    static std::string_view prefix(std::string_view text, std::size_t limit);
    /// Whether `text` has more than `limit` clusters; walks at most limit + 1 of them.
    static bool countExceeds(std::string_view text, std::size_t limit);
    /// Calls `visit` with each cluster in order until it returns false.
    static void forEach(std::string_view text, const std::function<bool(std::string_view)>& visit);
};

} // namespace postlark

// SubstringSearch.hpp - whether a text holds a term, fast for the short terms searches look for.
#pragma once

#include <string_view>

namespace postlark {

/// Exact byte-wise substring test for search terms over many stored texts. It looks for the byte
/// of the term that is least common in mail text (`memchr`, which scans many bytes per step) and
/// compares the term only where that byte occurs; where those comparisons add up to more than the
/// text's length (a text made to be slow, or a term of common bytes only) the rest of the text is
/// searched with glibc's `memmem`, a two-way search. So it stays linear in the lengths and gives
/// exactly what `memmem` gives. Pure and thread-safe.
struct SubstringSearch {
    /// Whether `text` holds `term`; an empty term is held by every text.
    static bool contains(std::string_view text, std::string_view term);
};

} // namespace postlark

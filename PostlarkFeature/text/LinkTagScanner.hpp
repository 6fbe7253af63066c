// LinkTagScanner.hpp - linear-time search for the link attributes of anchors and images in HTML.
#pragma once

#include "text/ICURegex.hpp"

#include <string_view>
#include <vector>

namespace postlark {

/// Finds anchors with their href and images with their src as ICU's findAll of the two patterns
/// below finds them (case-insensitive, dot matches line ends): the same matches, the same capture
/// groups, as byte ranges. ICU tries every "<a" and, for each, every "href" before the next ">"
/// and the closing tag after each; unclosed anchors make that quadratic and worse. Here what one
/// attribute occurrence yields (its value, the ">" after it, the closing tag after that) does not
/// depend on the tag the search began at, so it is worked out once per occurrence, and each
/// "next ... at or after" search remembers its last answer; the searches of one kind never go
/// backwards, so every byte is looked at a bounded number of times.
///
/// As in ICU: names compare with full case folding ("<img ſrc=" matches), `\s` is the Unicode
/// White_Space property, `\b` is ICU's default word boundary ("<a-x href" matches, "<abbr" does
/// not), a quoted value runs across ">" and lines, an unquoted value may start with a lone "'",
/// and an anchor inside an anchor's content is part of that content.
///
/// Stateless functions: safe on any thread, nothing thrown but allocation failure. The HTML should
/// be well-formed UTF-8 (as ICU, ill-formed bytes read as U+FFFD).
struct LinkTagScanner {
    /// Group 1: a double-quoted href, 2: single-quoted, 3: unquoted, 4: the anchor's content.
    static constexpr std::string_view anchorPattern =
        R"re(<a\b[^>]*?href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s">]+))[^>]*>(.*?)</a\s*>)re";
    /// Group 1: a double-quoted src, 2: single-quoted, 3: unquoted.
    static constexpr std::string_view imagePattern =
        R"re(<img\b[^>]*?src\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s">]+)))re";

    /// Every match of `anchorPattern`, left to right, not overlapping.
    static std::vector<RegexMatch> anchors(std::string_view html);
    /// Every match of `imagePattern`, left to right, not overlapping.
    static std::vector<RegexMatch> images(std::string_view html);
};

} // namespace postlark

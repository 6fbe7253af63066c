// TagScanner.hpp - linear-time searches and replacements of HTML tags and elements in text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Finds and replaces HTML tags and elements with single-pass scanners. Each function gives exactly
/// what ICU's find-all or replace-all of the regular expression named with it gives, but in time
/// linear in the input: the expressions try every "<" and scan to the end of the text for each, which
/// is quadratic on hostile mail (many "<" without ">", many "<style" without "</style>").
/// Case-insensitive names compare with full Unicode case folding, as ICU does (so "<ſcript" opens a
/// script element), and \s is the White_Space property. Offsets are UTF-8 bytes. Stateless; safe on
/// any thread; nothing fails.
struct TagScanner {
    /// `<name[^>]*>[\s\S]*?</name>`, case-insensitive. `name` must be lower-case ASCII letters.
    static std::string replaceElements(std::string_view html, std::string_view name,
                                       std::string_view replacement);
    /// `<(br|/p|/div|/tr|/h[1-6])[^>]*>`, case-insensitive.
    static std::string replaceLineBreakTags(std::string_view html, std::string_view replacement);
    /// `<[^>]+>`, as written.
    static std::string replaceTags(std::string_view html, std::string_view replacement);

    /// Every match of `<name[^>]*>`, case-insensitive, as views into `html`. `name` must be
    /// lower-case ASCII letters.
    static std::vector<std::string_view> findTags(std::string_view html, std::string_view name);
    /// Whether `<meta[^>]*name\s*=\s*"viewport"`, case-insensitive, matches anywhere in `html`.
    static bool containsViewportMeta(std::string_view html);
    /// The number of matches of `<[a-zA-Z][a-zA-Z0-9]*(\s[^>]*)?>`, as written.
    static std::size_t countStartTags(std::string_view html);
};

} // namespace postlark

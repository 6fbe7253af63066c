// TagScanner.hpp - linear-time replacements of HTML tags and elements in text.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// Replaces HTML tags and elements with single-pass scanners. Each function gives exactly what ICU's
/// replace-all of the regular expression named with it gives, but in time linear in the input: the
/// expressions try every "<" and scan to the end of the text for each, which is quadratic on hostile
/// mail (many "<" without ">", many "<style" without "</style>"). Case-insensitive names compare
/// with full Unicode case folding, as ICU does (so "<ſcript" opens a script element).
struct TagScanner {
    /// `<name[^>]*>[\s\S]*?</name>`, case-insensitive. `name` must be lower-case ASCII letters.
    static std::string replaceElements(std::string_view html, std::string_view name,
                                       std::string_view replacement);
    /// `<(br|/p|/div|/tr|/h[1-6])[^>]*>`, case-insensitive.
    static std::string replaceLineBreakTags(std::string_view html, std::string_view replacement);
    /// `<[^>]+>`, as written.
    static std::string replaceTags(std::string_view html, std::string_view replacement);
};

} // namespace postlark

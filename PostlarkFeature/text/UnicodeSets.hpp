// UnicodeSets.hpp - the white-space sets used by trimming, regex \s and blank separators.
#pragma once

#include <string_view>

namespace postlark {

/// The three white-space sets the text routines rely on, as code point predicates, plus trimming
/// over UTF-8. Ill-formed UTF-8 is never white space, so trimming stops at it.
struct UnicodeSets {
    /// "White space and line breaks": general category Z (Zs, Zl, Zp), U+0009-U+000D and U+0085.
    static bool isWhitespaceOrNewline(char32_t c);
    /// The regular-expression class \s of ICU: the Unicode White_Space property.
    static bool isRegexSpace(char32_t c);
    /// The regular-expression class \w of ICU, which its \b also uses: Alphabetic, marks, decimal
    /// digits, connector punctuation, U+200C and U+200D.
    static bool isRegexWord(char32_t c);
    /// Horizontal white space ("blanks"): general category Zs and U+0009.
    static bool isBlank(char32_t c);

    /// `text` without white space and line breaks at both ends.
    static std::string_view trimmed(std::string_view text);
    /// `text` without leading and trailing code points for which `isTrimmed` holds.
    static std::string_view trimmed(std::string_view text, bool (*isTrimmed)(char32_t));
    static std::string_view trimmedStart(std::string_view text, bool (*isTrimmed)(char32_t));
    static std::string_view trimmedEnd(std::string_view text, bool (*isTrimmed)(char32_t));

    /// Whether every code point of `text` satisfies `predicate` (true for an empty text).
    static bool allOf(std::string_view text, bool (*predicate)(char32_t));
};

} // namespace postlark

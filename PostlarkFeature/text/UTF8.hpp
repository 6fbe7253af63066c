// UTF8.hpp - UTF-8 validation, repair, code point decoding and ICU string conversion.
#pragma once

#include <unicode/unistr.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// `bytes` as well-formed UTF-8: each maximal ill-formed subsequence becomes one U+FFFD (the Unicode
/// recommended practice). Well-formed input comes back unchanged.
std::string repairUTF8(std::string_view bytes);

/// UTF-8 helpers shared by the text routines. Decoding follows the same maximal-subpart rule as
/// repairUTF8, so offsets computed here agree with it.
struct UTF8 {
    static constexpr char32_t replacementCharacter = 0xFFFD;

    /// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
    static bool isValid(std::string_view bytes);

    /// Decodes the code point at `pos` and advances `pos` past it. An ill-formed subsequence gives
    /// U+FFFD and advances past that maximal subpart. Requires pos < text.size().
    static char32_t decode(std::string_view text, std::size_t& pos);

    /// The length of the well-formed sequence starting at `pos`, or 0 when it is ill-formed there.
    static std::size_t validSequenceLength(std::string_view text, std::size_t pos);

    /// Appends the UTF-8 form of a Unicode scalar value; anything else appends U+FFFD.
    static void append(std::string& out, char32_t codePoint);

    /// Converts UTF-8 to an ICU string; ill-formed sequences become U+FFFD.
    static icu::UnicodeString toUnicodeString(std::string_view utf8);
    /// Converts an ICU string to UTF-8; unpaired surrogates become U+FFFD.
    static std::string fromUnicodeString(const icu::UnicodeString& text);
};

} // namespace postlark

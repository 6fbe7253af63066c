// CaseFolding.hpp - Unicode default lower- and upper-casing of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// Lower- and upper-casing with the root locale (the Unicode default mapping, no language rules).
struct CaseFolding {
    /// The lower-case form of `text`; ill-formed UTF-8 becomes U+FFFD. ASCII takes a fast path.
    static std::string lowercased(std::string_view text);
    /// The upper-case form of `text`; ill-formed UTF-8 becomes U+FFFD. ASCII takes a fast path.
    static std::string uppercased(std::string_view text);
    /// Whether the lower-case forms of `a` and `b` are equal.
    static bool equalIgnoringCase(std::string_view a, std::string_view b);

    /// A-Z to a-z, every other byte kept: for names that are ASCII by definition (header names,
    /// MIME tokens, normalised tags, host names).
    static constexpr char asciiLower(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static std::string asciiLowercased(std::string_view text);
    /// a-z to A-Z, every other byte kept.
    static std::string asciiUppercased(std::string_view text);
    /// Whether `a` and `b` are equal when A-Z and a-z count as the same letters.
    static bool equalIgnoringASCIICase(std::string_view a, std::string_view b);

    /// The byte length of the text at `pos` whose full case folding is exactly `keyword` (lower-case
    /// ASCII), or 0: how ICU's case-insensitive regular expressions match a literal (so U+017F
    /// matches "s"). A character whose folding runs past the end of the keyword does not match.
    static std::size_t foldedPrefixLength(std::string_view text, std::size_t pos, std::string_view keyword);
};

} // namespace postlark

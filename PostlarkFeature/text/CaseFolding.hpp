// CaseFolding.hpp - Unicode default lower- and upper-casing of UTF-8 text.
#pragma once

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
};

} // namespace postlark

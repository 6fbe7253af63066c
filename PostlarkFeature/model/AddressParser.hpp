// AddressParser.hpp - RFC 5322 address-list header values into EmailAddress records.
#pragma once

#include "model/EmailAddress.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Reads address lists (From, To, Cc, Reply-To ...) leniently: quoted names with commas and
/// escapes, nested comments, angle addresses with source routes, groups and RFC 2047 encoded
/// names. Items that do not look like an address are dropped. Works on user-perceived
/// characters (extended grapheme clusters); never fails; linear in the input.
class AddressParser {
public:
    /// Every address of the list, in order; an empty value gives an empty list.
    static std::vector<EmailAddress> parseList(std::string_view value);
    /// The first address of the list, if any.
    static std::optional<EmailAddress> firstAddress(std::string_view value);
    /// The list split into its item texts at top-level commas and group delimiters; group names
    /// and items of white space only are dropped.
    static std::vector<std::string> splitList(std::string_view value);
    /// One item as an address, or nothing when it gives no plausible address.
    static std::optional<EmailAddress> parseAddress(std::string_view item);
    /// Whether the text has an "@" whose last occurrence is neither its first nor its last character.
    static bool isPlausibleAddress(std::string_view text);

private:
    /// What one pass over an item collects.
    struct Scan {
        std::string phrase;      ///< outside angle brackets and comments, quotes and escapes undone
        std::string bareAddress; ///< outside angle brackets and comments, unquoted blanks left out
        std::optional<std::string> angle;
        std::vector<std::string> comments; ///< top-level comments without their parentheses
        bool unterminatedQuote = false;
    };

    static Scan scan(std::string_view item, bool quotesAware);
};

} // namespace postlark

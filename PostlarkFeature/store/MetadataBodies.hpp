// MetadataBodies.hpp - the body members of a metadata.json text, found without parsing the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Finds the top-level "htmlBody", "textBody" and "plainTextBody" members of a metadata.json text in
/// one pass over its bytes, so that index loads and search-text fills need not run the JSON parser
/// over the bodies, which are most of a file's bytes (the parser lexes strings a byte at a time).
///
/// It takes the form the store writes and any other well-formed object whose body values are
/// strings. Anything else gives nothing (a body that is not a string, a repeated body key, a key
/// written with escapes, a text that is not one object, a malformed string), and the caller then
/// decodes the file with the full parser, which fails or succeeds exactly as it always did. A body
/// string is accepted only when the parser would accept it too: no raw control characters, only
/// JSON escapes, paired surrogates, valid UTF-8. The other members are copied, not checked: whoever
/// needs them parses `rest`, which holds them exactly as written.
///
/// Pure and thread-safe; linear in the text.
struct MetadataBodies {
    /// Which bodies to decode (a mask); the others are only checked.
    enum Body : unsigned { html = 1, text = 2, plain = 4 };

    struct Split {
        /// The object without its body members: "{" + the other members as written, joined by ","
        /// + "}". Empty unless asked for.
        std::string rest;
        std::optional<std::string> htmlBody;
        std::optional<std::string> textBody;
        std::optional<std::string> plainTextBody;
    };

    /// The bodies in `wanted`, decoded, and `rest` when `withRest`; nothing when the text is not of
    /// the shape described above.
    static std::optional<Split> split(std::string_view json, unsigned wanted, bool withRest);

    /// The value of a JSON string literal given without its quotes; nothing when the parser would
    /// reject it. `out` null: only checks.
    static bool decodeString(std::string_view literal, std::string* out);
};

} // namespace postlark

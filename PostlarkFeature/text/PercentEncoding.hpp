// PercentEncoding.hpp - undoing "%XX" escapes, as URIs, RFC 2231 values and cid: references use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The one percent-decoder. Callers differ only in what a "%" that starts no escape means, so that
/// is a parameter. Pure; safe from any thread; linear in the input.
struct PercentEncoding {
    /// What a "%" not followed by two hexadecimal digits does.
    enum class InvalidEscape {
        /// It stays as written (URIs, RFC 2231 values).
        keep,
        /// The whole text fails to decode.
        fail,
    };

    /// `text` with every "%XX" (either case) turned into its byte; nothing only under
    /// `InvalidEscape::fail` when an escape is invalid. The bytes are not checked to be UTF-8.
    static std::optional<std::string> decoded(std::string_view text, InvalidEscape invalid);
};

} // namespace postlark

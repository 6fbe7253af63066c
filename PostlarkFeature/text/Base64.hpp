// Base64.hpp - Base64 (RFC 4648) and hexadecimal digits, shared by the decoders of mail and requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

/// The value of a character of the standard Base64 alphabet, or -1 ("=" included).
int base64DigitValue(char c);

/// What a Base64 decoder passes over before decoding.
enum class Base64Skip {
    nothing,    ///< every byte must be Base64 (HTTP credentials, encoded words)
    whitespace, ///< space, tab and line breaks are skipped (MIME bodies)
    unknown,    ///< every byte outside the alphabet and "=" is skipped (SMTP AUTH responses)
};

/// The one Base64 (RFC 4648 alphabet) decoder, linear in the input. After the skipped bytes are
/// gone the rest must be whole quanta of four; "=" may only fill the last one (two or three digits
/// before it), and no digit may follow it. Nothing when the text is not such Base64.
std::optional<std::string> decodeBase64(std::string_view text, Base64Skip skip);

/// Standard Base64 with "=" fill, no line breaks.
std::string encodeBase64(std::string_view bytes);

} // namespace postlark

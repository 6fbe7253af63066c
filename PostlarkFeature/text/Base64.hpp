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

/// Standard Base64 with its "=" fill, nothing else tolerated (no blanks, no missing fill, no data
/// after the fill); nothing when the text is not such Base64.
std::optional<std::string> decodeStrictBase64(std::string_view text);

/// Standard Base64 with "=" fill, no line breaks.
std::string encodeBase64(std::string_view bytes);

} // namespace postlark

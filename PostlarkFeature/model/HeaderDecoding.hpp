// HeaderDecoding.hpp - RFC 2047 encoded words, charsets, quoted-printable and safe path names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Decodes the RFC 2047 encoded words of a header value; undecodable words stay as written.
std::string decodeEncodedWords(std::string_view value);

/// The charset to read an encoded word's bytes in: the name before any RFC 2231 "*language" suffix
/// when it is a known IANA charset name, otherwise "UTF-8". Never fails.
std::string encodingForCharset(std::string_view charset);

/// Undoes the Q encoding of one encoded word's text; never fails.
std::string decodeQEncoding(std::string_view encoded);

/// Converts `bytes` in the IANA charset `charset` to UTF-8, stopping at the first invalid byte:
/// nothing when the charset is unknown or the bytes are not valid in it.
std::optional<std::string> convertCharsetToUTF8(std::string_view bytes, std::string_view charset);

/// `text` as one safe path component: never empty, ".", ".." or starting with "."; nothing when
/// nothing safe remains.
std::optional<std::string> sanitizedPathComponent(std::string_view text);

/// Undoes quoted-printable encoding over a whole text; invalid UTF-8 in the result becomes U+FFFD.
std::string decodeQuotedPrintable(std::string_view text);

} // namespace postlark

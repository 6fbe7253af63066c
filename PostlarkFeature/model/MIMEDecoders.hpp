// MIMEDecoders.hpp - undoing the Content-Transfer-Encoding of a MIME body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Decoders for MIME body transfer encodings, working on raw bytes. All are linear in the input.
struct MIMEDecoders {
    /// Standard base64 (RFC 4648 alphabet). White space and line breaks are skipped; any other byte
    /// outside the alphabet, "=" fill anywhere but at the end, more than two fill characters or a
    /// length that is not a whole number of quanta makes it fail.
    static std::optional<std::string> decodeBase64(std::string_view encoded);

    /// Quoted-printable (RFC 2045). Never fails: an "=" that starts no valid escape or soft line
    /// break is kept literally.
    static std::string decodeQuotedPrintable(std::string_view encoded);

    /// The body with the transfer encoding named by `encoding` (a Content-Transfer-Encoding value,
    /// any case) undone. base64 may fail; quoted-printable never does; 7bit, 8bit, binary, an empty
    /// or an unknown name leave the bytes as they are.
    static std::optional<std::string> decode(std::string_view body, std::string_view encoding);
};

} // namespace postlark

// MIMEDecoders.hpp - undoing the Content-Transfer-Encoding of a MIME body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The transfer-encoding step of a MIME body, over the decoders of text/ (Base64, QuotedPrintable).
struct MIMEDecoders {
    /// The body with the transfer encoding named by `encoding` (a Content-Transfer-Encoding value,
    /// any case) undone. base64 may fail; quoted-printable never does; 7bit, 8bit, binary, an empty
    /// or an unknown name leave the bytes as they are.
    static std::optional<std::string> decode(std::string_view body, std::string_view encoding);
};

} // namespace postlark

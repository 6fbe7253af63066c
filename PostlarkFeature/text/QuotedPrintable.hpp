// QuotedPrintable.hpp - the quoted-printable decoder (RFC 2045) of bodies and headers.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// The one quoted-printable decoder, on raw bytes and linear in the input. Never fails.
struct QuotedPrintable {
    /// "=XX" (either case) becomes its byte; "=" with optional blanks before a line break (CR LF, LF
    /// or CR) is a soft break and goes, and so is one that ends the text: a part's body ends before
    /// the line break that belongs to its boundary, so its last soft break has nothing after it. Any
    /// other "=" stays literally.
    static std::string decode(std::string_view encoded);
};

} // namespace postlark

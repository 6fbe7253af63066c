// QuotedPrintable.hpp - the quoted-printable decoder (RFC 2045) of bodies and headers.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// The one quoted-printable decoder, on raw bytes and linear in the input. Never fails.
struct QuotedPrintable {
    /// What becomes of a "=" (with optional blanks) that ends the text: bodies keep it as written,
    /// whole header texts treat it as a soft break before nothing.
    enum class FinalEquals { kept, dropped };

    /// "=XX" (either case) becomes its byte; "=" with optional blanks before a line break (CR LF, LF
    /// or CR) is a soft break and goes; any other "=" stays literally.
    static std::string decode(std::string_view encoded, FinalEquals finalEquals = FinalEquals::kept);
};

} // namespace postlark

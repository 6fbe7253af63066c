// QuotedPrintableBodies.hpp - a raw source with the bodies of its quoted-printable parts decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// The raw source of a message as the Raw pane shows it with quoted-printable decoding on: the
/// bodies of the message or of the parts whose Content-Transfer-Encoding is quoted-printable are
/// decoded; header blocks, boundary lines, preambles, epilogues and parts in any other encoding
/// stay byte for byte as received. (Decoding the whole source instead turns boundaries such as
/// "=_a1" into other bytes and joins a line that ends in "=" to the next one.) The line break
/// before a boundary line belongs to the boundary, so a soft line break that ends a part's body
/// goes without joining the body to the boundary.
///
/// One pass over the source, linear in its length: each line is checked against the open
/// boundaries with one hash lookup, and multiparts are followed `maximumDepth` deep (deeper ones
/// are shown as received). Pure; any thread; never fails: a structure that cannot be followed is
/// shown as received from that point on.
struct QuotedPrintableBodies {
    static constexpr std::size_t maximumDepth = 64;

    /// `source` (UTF-8) with its quoted-printable bodies decoded; decoded bytes that are not
    /// well-formed UTF-8 become U+FFFD.
    static std::string decode(std::string_view source);
};

} // namespace postlark

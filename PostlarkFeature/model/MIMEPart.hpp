// MIMEPart.hpp - the part tree of a raw message, with raw header fields and still-encoded bodies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// One node of a message's MIME tree as the MIME library splits it. Everything stays raw bytes:
/// header values are unfolded but not decoded, leaf bodies keep their transfer encoding. A
/// message/rfc822 part is a leaf whose body is the enclosed message as written.
struct MIMEPart {
    struct Field {
        std::string name; ///< as written, without the blanks before the colon
        std::string
            value; ///< folding undone (a line break and the blanks after it become one space), trimmed
    };

    std::vector<Field> fields; ///< in file order; for the root, every top-level field
    bool isMultipart = false;
    std::vector<MIMEPart> children; ///< multipart only, in order
    std::string body;               ///< leaf only: the body as written

    /// Splits `raw` into its part tree. Throws MIMEParseError when the MIME library rejects it.
    /// Safe to call from several threads at once.
    static MIMEPart parse(std::string_view raw);

    /// The value of the first field whose name equals `name` ignoring ASCII case, if any.
    const std::string* firstField(std::string_view name) const;
    /// The value of the last such field. GMime shapes the tree after the last Content-Type field,
    /// so that is the one that describes the part.
    const std::string* lastField(std::string_view name) const;

    /// A raw header value with its folding undone and blanks trimmed at both ends.
    static std::string unfold(std::string_view rawValue);
};

} // namespace postlark

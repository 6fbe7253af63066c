// MIMEHeaderValue.hpp - a Content-Type or Content-Disposition value with its parameters, as written.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The parsed value of a Content-Type ("type/subtype; name=value ...") or Content-Disposition
/// ("type; name=value ...") field. Names and values keep their case; quoted values lose their
/// quote marks and backslash escapes but nothing is decoded in `parameters` (no RFC 2047, no RFC
/// 2231: "name*0" stays a parameter of its own); `decodedParameter` joins and decodes the RFC 2231
/// forms. Works on the raw bytes; callers turn them into text. A plain value: no shared state,
/// nothing throws.
struct MIMEHeaderValue {
    std::string type;
    std::string subtype; ///< empty for a disposition
    /// A later parameter of the same name replaces an earlier one.
    std::map<std::string, std::string> parameters;

    /// Parses an unfolded Content-Type value; nothing unless it starts with a non-empty type, "/"
    /// and a non-empty subtype.
    static std::optional<MIMEHeaderValue> parseContentType(std::string_view value);
    /// Parses an unfolded Content-Disposition value; nothing when the value is blank.
    static std::optional<MIMEHeaderValue> parseDisposition(std::string_view value);

    /// The parameter with exactly this name, if any.
    const std::string* parameter(const std::string& name) const;

    /// The value of the parameter `name` with RFC 2231 undone, as mail clients write non-ASCII
    /// file names: "name*" or the sections "name*0", "name*1" ... (each with or without its own
    /// "*"), joined in numeric order up to the first missing number, percent escapes of the "*"
    /// sections undone and the whole read in the charset that opens the first one ("utf-8'en'...";
    /// no charset reads as UTF-8). That form wins over a plain "name". When its charset is unknown
    /// or its bytes are invalid in it, it gives nothing and the plain "name" counts, if any.
    /// Encoded words (RFC 2047) are not decoded.
    std::optional<std::string> decodedParameter(const std::string& name) const;
};

} // namespace postlark

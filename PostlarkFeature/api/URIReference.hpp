// URIReference.hpp - a strict RFC 3986 URI-reference scanner for request targets and Origin values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The components of an RFC 3986 URI reference, still percent-encoded. Parsing is one linear pass
/// and strict: a character outside the component's grammar (a space, a quote, a backslash, a
/// non-ASCII byte) or a malformed percent escape rejects the whole text.
struct URIReference {
    std::optional<std::string_view> scheme;
    /// Present exactly when the reference has an authority ("//" after the scheme, or at the start).
    std::optional<std::string_view> userinfo;
    std::optional<std::string_view> host;
    std::optional<std::string_view> port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;

    /// The components of `text`, which they point into; nothing when `text` is no URI reference.
    static std::optional<URIReference> parse(std::string_view text);
};

} // namespace postlark

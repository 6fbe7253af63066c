// PlainTextHTML.hpp - a message body without HTML markup turned into simple paragraphs with links.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// Turns a body that does not look like HTML into paragraphs with linked web addresses, for the
/// message preview. Every pass is a single forward scan, so hostile bodies of many megabytes cost
/// linear time. No character of the text is escaped: the preview shows the body as the sender's
/// HTML would. Stateless; safe on any thread; nothing fails. Offsets and texts are UTF-8.
struct PlainTextHTML {
    /// The body trimmed of white space and line breaks; when it holds none of "<p>", "<div>",
    /// "<br", "<table" and "<img" (case-sensitive), its tags are stripped, its web addresses linked
    /// and its blocks between blank lines ("\n\n") wrapped as paragraphs, line feeds becoming "<br>".
    /// A body with a marker comes back trimmed and otherwise as it is.
    static std::string convert(std::string_view body);

    /// Every match of `(https?://[^\s<>"]+|www\.[^\s<>"]+)` (case-sensitive, \s the White_Space
    /// property) replaced by `<a href="MATCH">MATCH</a>`, exactly as ICU's replace-all does.
    static std::string linkWebAddresses(std::string_view text);
};

} // namespace postlark

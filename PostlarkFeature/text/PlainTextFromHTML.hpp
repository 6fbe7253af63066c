// PlainTextFromHTML.hpp - the visible text of an HTML body, for previews and the list's search.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// The text of an HTML fragment or document: script and style elements (case-insensitive, up to
/// the first closing tag of their kind) become a space, line-breaking tags (br and the closing tags
/// of p, div, tr, h1-h6) a line feed, every other tag a space; then "&nbsp;", "&amp;", "&lt;",
/// "&gt;", "&quot;", "&#39;" and "&apos;" are decoded, each in one pass, in that order (so "&amp;lt;"
/// gives "<"). White space is neither collapsed nor trimmed.
///
/// The same as replacing the regular expressions `<script[^>]*>[\s\S]*?</script>`,
/// `<style[^>]*>[\s\S]*?</style>`, `<(br|/p|/div|/tr|/h[1-6])[^>]*>` and `<[^>]+>` with ICU, names
/// folded as ICU folds them (U+017F reads as "s"), but linear in the input: the expressions would
/// rescan the rest of the text for every unclosed "<script". Stateless, any thread, never fails.
std::string plainTextFromHTML(std::string_view html);

/// "&nbsp;", "&amp;", "&lt;", "&gt;", "&quot;", "&#39;" and "&apos;" decoded, each in one pass over
/// the text, in that order; no other entity. Linear; never fails.
std::string decodeCommonHTMLEntities(std::string_view text);

} // namespace postlark

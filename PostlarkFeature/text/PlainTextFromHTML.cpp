// PlainTextFromHTML.cpp - the visible text of an HTML body, for previews and the list's search.
#include "text/PlainTextFromHTML.hpp"

#include "text/TextEditing.hpp"
#include "text/TagScanner.hpp"

#include <array>
#include <utility>

namespace postlark {

std::string plainTextFromHTML(std::string_view html) {
    // Each step works on what the previous one left, as the four replacements do one after another.
    std::string text = TagScanner::replaceElements(html, "script", " ");
    text = TagScanner::replaceElements(text, "style", " ");
    text = TagScanner::replaceLineBreakTags(text, "\n");
    text = TagScanner::replaceTags(text, " ");
    return decodeCommonHTMLEntities(text);
}

std::string decodeCommonHTMLEntities(std::string_view input) {
    std::string text(input);
    if (text.find('&') == std::string::npos)
        return text;
    // "&amp;" goes second, so an escaped entity is decoded twice. No other entity is decoded.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> entities{{
        {"&nbsp;", " "},
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&apos;", "'"},
    }};
    // Rebuilt only for an entity the text holds.
    for (const auto& [entity, replacement] : entities)
        if (text.find(entity) != std::string::npos)
            text = TextEditing::replacingAll(text, entity, replacement);
    return text;
}

} // namespace postlark

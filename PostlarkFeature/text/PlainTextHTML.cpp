// PlainTextHTML.cpp - a message body without HTML markup turned into simple paragraphs with links.
#include "text/PlainTextHTML.hpp"

#include "text/TagScanner.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <array>

namespace postlark {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The test is a plain case-sensitive substring search. Because "<br" has no closing bracket,
// "<br/>" and "<br >" count too.
bool looksLikeHTML(std::string_view text) {
    static constexpr std::array<std::string_view, 5> markers = {"<p>", "<div>", "<br", "<table", "<img"};
    for (std::string_view marker : markers) {
        if (text.find(marker) != npos)
            return true;
    }
    return false;
}

// These are the characters that `[^\s<>"]` excludes, so an address stops at white space, an angle
// bracket or a double quote.
bool endsWebAddress(char32_t c) {
    return c == '<' || c == '>' || c == '"' || UnicodeSets::isRegexSpace(c);
}

/// The end of the run of address characters that starts at `pos` (`pos` when there is none).
std::size_t addressRunEnd(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        // Decoding a copy of `pos` stops before the ending character without consuming it and
        // steps over multi-byte characters whole.
        if (endsWebAddress(UTF8::decode(text, next)))
            break;
        pos = next;
    }
    return pos;
}

/// The length of "http://", "https://" or "www." at `pos`, or 0.
std::size_t addressPrefixLength(std::string_view text, std::size_t pos) {
    if (text[pos] != 'h' && text[pos] != 'w')
        return 0; // the common case, decided without comparing strings
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("https://"))
        return 8;
    if (rest.starts_with("http://"))
        return 7;
    if (rest.starts_with("www."))
        return 4;
    return 0;
}

// The call sites here always pass a non-empty target: "\n" or the www href.
std::string replacedAll(std::string_view text, std::string_view target, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find(target); at != npos; at = text.find(target, copied)) {
        out.append(text.substr(copied, at - copied)).append(replacement);
        copied = at + target.size();
    }
    out.append(text.substr(copied));
    return out;
}

void appendParagraph(std::string& out, std::string_view block) {
    // A block that trims to nothing adds no paragraph, so extra blank lines yield no empty <p>:
    // "a\n\n\nb" gives paragraphs "a" and "b".
    const std::string_view trimmed = UnicodeSets::trimmed(block);
    if (trimmed.empty())
        return;
    out += "<p style=\"margin: 0 0 1em 0;\">";
    out += replacedAll(trimmed, "\n", "<br>");
    out += "</p>";
}

} // namespace

std::string PlainTextHTML::linkWebAddresses(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Every prefix is ASCII, so no match starts inside a multi-byte sequence.
        const std::size_t prefix = addressPrefixLength(text, pos);
        const std::size_t end = prefix == 0 ? pos : addressRunEnd(text, pos + prefix);
        if (end == pos + prefix) {
            ++pos;
            continue;
        }
        const std::string_view address = text.substr(pos, end - pos);
        out.append(text.substr(copied, pos - copied));
        out.append("<a href=\"").append(address).append("\">").append(address).append("</a>");
        copied = pos = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string PlainTextHTML::convert(std::string_view body) {
    const std::string_view trimmed = UnicodeSets::trimmed(body);
    // A body with a marker keeps its tags and gets no links.
    if (looksLikeHTML(trimmed))
        return std::string(trimmed);
    const std::string linked = replacedAll(linkWebAddresses(TagScanner::replaceTags(trimmed, "")),
                                           "<a href=\"www.", "<a href=\"http://www.");

    std::string out;
    out.reserve(linked.size() + 64);
    const std::string_view text = linked;
    std::size_t start = 0;
    // Only LF pairs split. "a\r\n\r\nb" stays one block and becomes "a\r<br>\r<br>b".
    for (std::size_t split = text.find("\n\n"); split != npos; split = text.find("\n\n", start)) {
        appendParagraph(out, text.substr(start, split - start));
        start = split + 2;
    }
    // This is the block after the last split, or the whole text when there is none.
    appendParagraph(out, text.substr(start));
    return out;
}

} // namespace postlark

// EmailParserPlainText.cpp - the plain text and preview a parsed message carries.
#include "model/EmailParser.hpp"

#include "text/Graphemes.hpp"
#include "text/TagScanner.hpp"
#include "text/TextEditing.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <array>

namespace postlark {

namespace {

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// Each "&#" followed by one to seven ASCII digits and ";" (the pattern "&#([0-9]{1,7});", leftmost
// matches first) becomes the character it numbers, when that is a Unicode scalar value. Every
// attempt looks at no more than eight digits, so the scan is linear.
std::string decodeDecimalReferences(std::string_view text) {
    constexpr std::size_t maxDigits = 7;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t from = 0;
    for (std::size_t amp = text.find("&#"); amp != std::string_view::npos; amp = text.find("&#", from)) {
        const std::size_t first = amp + 2;
        std::size_t end = first;
        while (end < text.size() && end - first <= maxDigits && isASCIIDigit(text[end]))
            ++end;
        const std::size_t digits = end - first;
        if (digits == 0 || digits > maxDigits || end >= text.size() || text[end] != ';') {
            from = amp + 1;
            continue;
        }
        char32_t value = 0;
        for (std::size_t i = first; i < end; ++i)
            value = value * 10 + static_cast<char32_t>(text[i] - '0');
        from = end + 1;
        bool scalar = value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        if (!scalar)
            continue; // the reference stays as written
        out.append(text.substr(copied, amp - copied));
        UTF8::append(out, value);
        copied = from;
    }
    out.append(text.substr(copied));
    return out;
}

// Each step removes what the previous left. The tag patterns would backtrack quadratically on
// hostile bodies as regular expressions, so scanners with the same results do the work.
std::string htmlToText(std::string_view html) {
    std::string text = TagScanner::replaceElements(html, "script", " ");
    text = TagScanner::replaceElements(text, "style", " ");
    text = TagScanner::replaceLineBreakTags(text, "\n");
    text = TagScanner::replaceTags(text, " ");
    return EmailParser::decodeHTMLEntities(text);
}

// Every run of white space (ICU's \s) becomes one space. With `outputLimit`, stops after the
// character that brings the output to that many bytes: the output is then a prefix of the whole
// result, and `complete` tells whether the text was used up.
std::string collapseWhitespace(std::string_view text, std::size_t outputLimit, bool& complete) {
    std::string out;
    out.reserve(std::min(text.size(), outputLimit + 4));
    std::size_t pos = 0;
    bool inRun = false;
    while (pos < text.size() && out.size() < outputLimit) {
        std::size_t start = pos;
        char32_t c = UTF8::decode(text, pos);
        if (UnicodeSets::isRegexSpace(c)) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        out.append(text.substr(start, pos - start));
    }
    // A run of white space that reaches the end adds nothing more.
    while (inRun && pos < text.size()) {
        std::size_t next = pos;
        if (!UnicodeSets::isRegexSpace(UTF8::decode(text, next)))
            break;
        pos = next;
    }
    complete = pos >= text.size();
    return out;
}

} // namespace

std::pair<std::optional<std::string>, std::optional<std::string>>
EmailParser::plainTextAndPreview(const std::optional<std::string>& textBody,
                                 const std::optional<std::string>& htmlBody) {
    std::string converted;
    std::string_view source;
    if (textBody && !UnicodeSets::trimmed(*textBody).empty()) {
        source = *textBody;
    } else if (htmlBody) {
        converted = htmlToText(*htmlBody);
        source = converted;
    } else {
        return {std::nullopt, std::nullopt};
    }

    std::string plain(UnicodeSets::trimmed(source));
    if (plain.empty())
        return {std::nullopt, std::nullopt};
    std::string preview = makePreview(plain, 200);
    if (preview.empty())
        return {std::move(plain), std::nullopt};
    return {std::move(plain), std::move(preview)};
}

std::string EmailParser::decodeHTMLEntities(std::string_view text) {
    // "&amp;" goes second, so an escaped entity is decoded twice ("&amp;lt;" gives "<").
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> named{{
        {"&nbsp;", " "},
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&apos;", "'"},
    }};
    std::string out(text);
    if (out.find('&') == std::string::npos)
        return out; // nothing to decode
    // Rebuilt only for an entity the text holds.
    for (const auto& [entity, replacement] : named)
        if (out.find(entity) != std::string::npos)
            out = TextEditing::replacingAll(out, entity, replacement);
    if (out.find("&#") == std::string::npos)
        return out;
    return decodeDecimalReferences(out);
}

std::string EmailParser::makePreview(std::string_view text, std::size_t limit) {
    // Only the start of a long text can reach the preview, so a growing prefix of it is collapsed
    // until the cut falls well inside (the prefix doubles each time: the work stays linear). A
    // cluster boundary depends on at most the next few characters; the margin leaves many more.
    constexpr std::size_t boundaryMargin = 64;
    std::size_t window = std::max<std::size_t>(4096, std::min(limit, text.size()) * 8);
    for (;;) {
        bool complete = false;
        std::string collapsed = collapseWhitespace(text, window, complete);
        if (complete) {
            std::string_view trimmed = UnicodeSets::trimmed(collapsed);
            return std::string(Graphemes::prefix(trimmed, limit));
        }
        // More text follows, so the end of this prefix is not the end of the whole text; only the
        // start is trimmed.
        std::string_view start = UnicodeSets::trimmedStart(collapsed, &UnicodeSets::isWhitespaceOrNewline);
        std::string_view cut = Graphemes::prefix(start, limit);
        if (cut.size() + boundaryMargin <= start.size())
            return std::string(cut);
        window *= 2;
    }
}

} // namespace postlark

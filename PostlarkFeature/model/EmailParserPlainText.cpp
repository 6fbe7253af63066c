// EmailParserPlainText.cpp - the plain text and preview a parsed message carries.
#include "model/EmailParser.hpp"

#include "text/Graphemes.hpp"
#include "text/ICURegex.hpp"
#include "text/TagScanner.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <array>

namespace postlark {

namespace {

std::string replaceLiteral(std::string_view text, std::string_view target, std::string_view replacement) {
    std::size_t found = text.find(target);
    if (found == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; found != std::string_view::npos; found = text.find(target, copied)) {
        out.append(text.substr(copied, found - copied));
        out.append(replacement);
        copied = found + target.size();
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

// Every run of white space (ICU's \s) becomes one space.
std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    bool inRun = false;
    while (pos < text.size()) {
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
    return out;
}

} // namespace

std::pair<std::optional<std::string>, std::optional<std::string>>
EmailParser::plainTextAndPreview(const std::optional<std::string>& textBody,
                                 const std::optional<std::string>& htmlBody) {
    std::string source;
    if (textBody && !UnicodeSets::trimmed(*textBody).empty())
        source = *textBody;
    else if (htmlBody)
        source = htmlToText(*htmlBody);
    else
        return {std::nullopt, std::nullopt};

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
    for (const auto& [entity, replacement] : named)
        out = replaceLiteral(out, entity, replacement);

    static const ICURegex decimalReference("&#([0-9]{1,7});");
    if (!decimalReference.isValid() || out.find("&#") == std::string::npos)
        return out;
    std::string_view subject = out;
    return decimalReference.replaceAll(subject, [&](const RegexMatch& match) {
        std::string_view digits = *match.group(subject, 1);
        char32_t value = 0;
        for (char d : digits)
            value = value * 10 + static_cast<char32_t>(d - '0');
        bool scalar = value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        if (!scalar)
            return std::string(match.text(subject));
        std::string character;
        UTF8::append(character, value);
        return character;
    });
}

std::string EmailParser::makePreview(std::string_view text, std::size_t limit) {
    std::string collapsed = collapseWhitespace(text);
    std::string_view trimmed = UnicodeSets::trimmed(collapsed);
    return std::string(Graphemes::prefix(trimmed, limit));
}

} // namespace postlark

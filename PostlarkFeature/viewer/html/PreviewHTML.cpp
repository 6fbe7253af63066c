// PreviewHTML.cpp - a message's HTML body prepared and themed for the preview web view.
#include "viewer/html/PreviewHTML.hpp"

#include "model/InlineImages.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextHTML.hpp"

#include <cassert>
#include <charconv>
#include <unordered_map>

namespace postlark {

namespace {

constexpr std::size_t npos = std::string_view::npos;

/// The first occurrence of `needle` (a "<" and ASCII letters, any case) in `text`, or npos. No other code
/// point folds to the letters of "head" or "doctype", so ASCII folding equals full folding here.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    // Every needle starts with "<", so only those places are compared.
    for (std::size_t at = text.find('<'); at != npos; at = text.find('<', at + 1)) {
        if (CaseFolding::equalIgnoringASCIICase(text.substr(at, needle.size()), needle))
            return at;
    }
    return npos;
}

bool isHTMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

/// The end of a doctype that opens `html` after optional white space, or 0.
std::size_t leadingDoctypeEnd(std::string_view html) {
    std::size_t start = 0;
    while (start < html.size() && isHTMLSpace(html[start]))
        ++start;
    if (!CaseFolding::equalIgnoringASCIICase(html.substr(start, 9), "<!doctype"))
        return 0;
    const std::size_t close = html.find('>', start);
    return close == npos ? 0 : close + 1;
}

bool isHostLabel(std::string_view token) {
    if (token.empty())
        return false;
    for (char c : token) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

std::string PreviewHTML::prepare(const std::optional<std::string>& htmlBody,
                                 const std::vector<EmailAttachment>& attachments, std::string_view token) {
    if (!htmlBody || htmlBody->empty())
        return {};
    return PlainTextHTML::convert(rewriteCIDReferences(*htmlBody, attachments, token));
}

std::string PreviewHTML::rewriteCIDReferences(std::string_view html,
                                              const std::vector<EmailAttachment>& attachments,
                                              std::string_view token) {
    std::unordered_map<std::string, std::size_t> indexes;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const auto& contentID = attachments[i].contentID;
        if (contentID && !contentID->empty())
            indexes.emplace(*contentID, i); // two attachments with one content ID: the first keeps it
    }
    if (indexes.empty())
        return std::string(html);
    return replaceCIDReferences(html, [&](const std::string& contentID) -> std::optional<std::string> {
        const auto found = indexes.find(contentID);
        if (found == indexes.end())
            return std::nullopt;
        return cidURL(token, found->second);
    });
}

std::string PreviewHTML::cidURL(std::string_view token, std::size_t index) {
    assert(isHostLabel(token) && "the token must be a lower-case host label");
    (void)isHostLabel;
    std::string url(scheme);
    url.append("://").append(token).append("/cid/").append(std::to_string(index));
    return url;
}

std::optional<std::size_t> PreviewHTML::cidIndex(std::string_view path) {
    constexpr std::string_view prefix = "/cid/";
    if (!path.starts_with(prefix))
        return std::nullopt;
    const std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

std::string PreviewHTML::themeCSS(bool dark) {
    std::string css = ":root { color-scheme: ";
    css += dark ? "dark" : "light";
    css +=
        "; }\n"
        "html, body {\n"
        "    font-family: -apple-system, BlinkMacSystemFont, 'SF Pro Text', 'Helvetica Neue', sans-serif;\n"
        "    font-size: 16px;\n"
        "    line-height: 1.5;\n"
        "    margin: 0;\n"
        "    padding: 0;\n"
        "    overflow: visible !important;\n"
        "    height: auto !important;\n"
        "}\n";
    // Dark colours have zero specificity so the message's own colours win; light ones are forced.
    css += dark ? ":where(html, body) {\n"
                  "    background-color: #1e1e1e;\n"
                  "    color: #f5f5f7;\n"
                  "}"
                : "html, body {\n"
                  "    background-color: #ffffff !important;\n"
                  "    color: #1d1d1f !important;\n"
                  "}";
    css += "\n"
           "/* No link color is injected: anchors keep whatever the email gives them,\n"
           "   falling back to the UA default. Forcing one turned styled CTA buttons\n"
           "   into invisible labels. */\n"
           "* {\n"
           "    -webkit-user-select: text;\n"
           "    user-select: text;\n"
           "}";
    return css;
}

std::string PreviewHTML::applyTheme(std::string_view html, bool dark) {
    const std::string style = "<style id=\"postlark-theme\">" + themeCSS(dark) + "</style>";
    std::string out;
    out.reserve(html.size() + style.size() + 32);
    if (const std::size_t close = findIgnoringCase(html, "</head>"); close != npos) {
        out.append(html.substr(0, close)).append(style).append("</head>").append(html.substr(close + 7));
        return out;
    }
    if (const std::size_t open = findIgnoringCase(html, "<head>"); open != npos) {
        out.append(html.substr(0, open + 6)).append(style).append(html.substr(open + 6));
        return out;
    }
    // Anything before a doctype would put the page in quirks mode, so a new head goes after it.
    const std::size_t doctypeEnd = leadingDoctypeEnd(html);
    out.append(html.substr(0, doctypeEnd)).append("<head>").append(style).append("</head>\n");
    out.append(html.substr(doctypeEnd));
    return out;
}

} // namespace postlark

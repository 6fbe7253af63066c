// LinkExtractor.cpp - the links of a message, as the agent tools list and count them.
#include "agent/LinkExtractor.hpp"

#include "text/CaseFolding.hpp"
#include "text/LinkTagScanner.hpp"
#include "text/TagScanner.hpp"
#include "text/URLDetector.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <array>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

// The values of Link::source, copied into each link.
constexpr std::string_view kHTMLSource = "html";
constexpr std::string_view kTextSource = "text";

// In order of application: "&amp;" goes first, so "&amp;lt;" becomes "&lt;" and then "<".
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEntities{{
    {"&amp;", "&"},
    {"&#38;", "&"},
    {"&#x26;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#34;", "\""},
    {"&apos;", "'"},
    {"&#39;", "'"},
    {"&nbsp;", " "},
}};

/// Every occurrence of `target` (ASCII, any letter case) replaced, left to right, in one pass.
void replaceIgnoringASCIICase(std::string& text, std::string_view target, std::string_view replacement) {
    // out stays empty until the first match, so text without a matching entity is left untouched
    // and nothing is allocated.
    std::string out;
    std::size_t copied = 0;
    // Only positions of '&' are tested, since every entity in kEntities begins with one.
    for (std::size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', amp + 1)) {
        if (!CaseFolding::equalIgnoringASCIICase(std::string_view(text).substr(amp, target.size()), target))
            continue;
        if (out.empty())
            out.reserve(text.size());
        out.append(text, copied, amp - copied);
        out.append(replacement);
        copied = amp + target.size();
        // Scanning resumes just past the replaced entity in the original text, and the replacement
        // goes only into out, so "&amp;lt;" yields "&lt;" in this pass and is not read again until
        // the "&lt;" pass.
        amp = copied - 1;
    }
    // copied stays zero only when nothing matched, because each match moves it past a non-empty
    // target.
    if (copied == 0)
        return;
    out.append(text, copied);
    text = std::move(out);
}

bool hasTemplatePlaceholder(std::string_view url) {
    return url.find("{{") != std::string_view::npos || url.find("{%") != std::string_view::npos;
}

bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           CaseFolding::equalIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

// An http or https URL without a template placeholder. Only ASCII letters lower-case to the
// letters of the schemes, so comparing ASCII case suffices.
bool isWebURL(std::string_view url) {
    return (startsWithIgnoringASCIICase(url, "http://") || startsWithIgnoringASCIICase(url, "https://")) &&
           !hasTemplatePlaceholder(url);
}

// The URL of a tag match: the first of the three value groups that took part and is not empty,
// trimmed and entity-decoded.
std::optional<std::string> urlOf(std::string_view html, const RegexMatch& match) {
    // Groups 1 to 3 are tried in order, so the first non-empty one decides the URL.
    for (std::size_t group = 1; group <= 3; ++group) {
        std::optional<std::string_view> value = match.group(html, group);
        // Trimming happens before decoding, so a space produced by "&nbsp;" at either end stays.
        if (value && !value->empty())
            return LinkExtractor::decodeEntities(UnicodeSets::trimmed(*value));
    }
    return std::nullopt;
}

} // namespace

std::vector<LinkExtractor::Link> LinkExtractor::extract(const EmailMessage& message, bool includeImages,
                                                        bool unique) {
    // textBody is chosen whenever it is present, even when empty, so plainTextBody is read only
    // when textBody is absent.
    const std::optional<std::string>& text = message.textBody ? message.textBody : message.plainTextBody;
    return extract(message.htmlBody ? std::optional<std::string_view>(*message.htmlBody) : std::nullopt,
                   text ? std::optional<std::string_view>(*text) : std::nullopt, includeImages, unique);
}

std::vector<LinkExtractor::Link> LinkExtractor::extract(std::optional<std::string_view> html,
                                                        std::optional<std::string_view> text,
                                                        bool includeImages, bool unique) {
    std::vector<Link> links;
    if (html)
        links = htmlLinks(*html, includeImages);
    if (text) {
        std::vector<Link> textOnes = textLinks(*text);
        links.insert(links.end(), std::make_move_iterator(textOnes.begin()),
                     std::make_move_iterator(textOnes.end()));
    }
    // HTML links come first, so with unique an HTML anchor wins over the same URL found in the
    // text body.
    if (!unique)
        return links;
    std::vector<Link> kept;
    std::unordered_set<std::string> seen;
    for (Link& link : links) {
        if (seen.insert(link.url).second)
            kept.push_back(std::move(link));
    }
    return kept;
}

std::vector<LinkExtractor::Link> LinkExtractor::htmlLinks(std::string_view html, bool includeImages) {
    std::vector<Link> links;
    for (const RegexMatch& match : LinkTagScanner::anchors(html)) {
        std::optional<std::string> url = urlOf(html, match);
        if (!url || !isWebURL(*url))
            continue;
        Link link{std::move(*url), std::nullopt, std::string(kHTMLSource), false};
        // Group 4 is the anchor's content; its text is kept only if something readable remains, so
        // content holding only an img tag leaves text absent.
        if (std::optional<std::string_view> content = match.group(html, 4); content && !content->empty()) {
            std::string text = stripTags(*content);
            if (!text.empty())
                link.text = std::move(text);
        }
        links.push_back(std::move(link));
    }
    if (!includeImages)
        return links;
    for (const RegexMatch& match : LinkTagScanner::images(html)) {
        std::optional<std::string> url = urlOf(html, match);
        // Content IDs count in lower case only, as written.
        if (!url || !(isWebURL(*url) || url->starts_with("cid:")))
            continue;
        // Image links never carry text.
        links.push_back(Link{std::move(*url), std::nullopt, std::string(kHTMLSource), true});
    }
    return links;
}

std::vector<LinkExtractor::Link> LinkExtractor::textLinks(std::string_view text) {
    std::vector<Link> links;
    for (URLDetector::Match& match : URLDetector::matches(text)) {
        // Detector matches other than http or https, or holding a template opener, are dropped.
        if (!isWebURL(match.url))
            continue;
        links.push_back(Link{std::move(match.url), std::nullopt, std::string(kTextSource), false});
    }
    return links;
}

std::string LinkExtractor::decodeEntities(std::string_view text) {
    std::string decoded(text);
    // Text without '&' cannot hold any of the entities, so the ten passes are skipped.
    if (decoded.find('&') == std::string::npos)
        return decoded;
    for (const auto& [entity, replacement] : kEntities)
        replaceIgnoringASCIICase(decoded, entity, replacement);
    return decoded;
}

std::string LinkExtractor::stripTags(std::string_view fragment) {
    // Tags become spaces before entities are decoded, so "a<br>b" reads "a b", and an encoded
    // "&lt;b&gt;" ends as the literal text "<b>" rather than being removed as a tag.
    const std::string text = decodeEntities(TagScanner::replaceTags(fragment, " "));
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    bool pendingSpace = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // decode moves pos past one code point, so each turn consumes one character, and start
        // keeps its first byte for copying.
        if (UnicodeSets::isWhitespaceOrNewline(UTF8::decode(text, pos))) {
            // A space is pending only once some text was written, which drops leading white space;
            // it is written only before the next visible character, which drops trailing white
            // space too, so "  a \n b  " gives "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        out.append(text, start, pos - start);
    }
    return out;
}

} // namespace postlark

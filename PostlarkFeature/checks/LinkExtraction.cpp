// LinkExtraction.cpp - the http and https addresses a message links to.
#include "checks/LinkExtraction.hpp"

#include "text/CaseFolding.hpp"
#include "text/ICURegex.hpp"
#include "text/TextEditing.hpp"
#include "text/UnicodeSets.hpp"

#include <string_view>
#include <unordered_set>

namespace postlark {

namespace {

// Neither pattern backtracks more than once per quote character, so both stay linear on hostile
// bodies (a multi-megabyte value, or "href" repeated without "=").
const ICURegex& attributePattern(std::string_view name) {
    static const ICURegex href("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))",
                               UREGEX_CASE_INSENSITIVE);
    static const ICURegex src("\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))",
                              UREGEX_CASE_INSENSITIVE);
    return name == "href" ? href : src;
}

const ICURegex& bareAddressPattern() {
    static const ICURegex pattern("https?://[^\\s<>\"')\\]]+", UREGEX_CASE_INSENSITIVE);
    return pattern;
}

/// Whether the lower-cased text begins with "http://" or "https://". No character outside ASCII
/// lower-cases to one of these letters, so comparing the ASCII bytes is the same test.
bool hasWebScheme(std::string_view text) {
    auto startsWith = [text](std::string_view prefix) {
        return text.size() >= prefix.size() &&
               CaseFolding::equalIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
    };
    return startsWith("http://") || startsWith("https://");
}

bool isAddressEndPunctuation(char32_t c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

/// Collects addresses in first-seen order, each once.
class LinkList {
public:
    void add(std::string_view candidate) {
        std::string_view address = UnicodeSets::trimmed(candidate);
        if (!hasWebScheme(address))
            return;
        auto [position, inserted] = seen_.emplace(address);
        if (inserted)
            links_.push_back(*position);
    }
    std::vector<std::string> take() { return std::move(links_); }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> links_;
};

void addAttributeValues(LinkList& links, std::string_view html, std::string_view name) {
    for (const RegexMatch& match : attributePattern(name).findAll(html)) {
        std::optional<std::string_view> value;
        for (std::size_t group = 1; group <= 3 && !value; ++group)
            value = match.group(html, group);
        if (!value)
            continue;
        // "&amp;" first, so "&amp;#38;" becomes "&#38;" and then "&".
        links.add(TextEditing::replacingAll(TextEditing::replacingAll(*value, "&amp;", "&"), "&#38;", "&"));
    }
}

void addBareAddresses(LinkList& links, std::string_view text) {
    for (const RegexMatch& match : bareAddressPattern().findAll(text))
        links.add(UnicodeSets::trimmed(match.text(text), isAddressEndPunctuation));
}

} // namespace

std::vector<std::string> extractLinks(const EmailMessage& message) {
    LinkList links;
    if (message.htmlBody) {
        addAttributeValues(links, *message.htmlBody, "href");
        addAttributeValues(links, *message.htmlBody, "src");
    }
    addBareAddresses(links, message.textBody.value_or(std::string()));
    return links.take();
}

} // namespace postlark

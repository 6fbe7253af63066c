// LinkTagScanner.cpp - linear-time search for the link attributes of anchors and images in HTML.
#include "text/LinkTagScanner.hpp"

#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstring>
#include <optional>

namespace postlark {

namespace {

constexpr std::size_t npos = std::string_view::npos;

/// The last answer of a "first position at or after `from`" search. While the queries do not go
/// backwards, an answer is reused or the search starts past the region already searched.
struct RememberedSearch {
    std::size_t from = npos;
    std::size_t found = npos;

    template <class Search> std::size_t operator()(std::size_t start, Search&& search) {
        // `found` may be npos: then nothing exists from `from` on.
        if (from != npos && start >= from && start <= found)
            return found;
        from = start;
        found = search(start);
        return found;
    }
};

/// How the attribute's value was written; each kind has its own searches after the value, since
/// the values of one kind end in increasing order while values of different kinds may interleave.
enum ValueKind { doubleQuoted, singleQuoted, unquoted, valueKinds };

class AttributeScan {
public:
    AttributeScan(std::string_view html, std::string_view element, std::string_view attribute,
                  bool withContent)
        : html_(html), element_(element), attribute_(attribute), withContent_(withContent) {}

    std::vector<RegexMatch> run() {
        std::vector<RegexMatch> matches;
        std::size_t pos = 0;
        for (std::size_t lt = html_.find('<'); lt != npos; lt = html_.find('<', pos)) {
            pos = lt + 1;
            const std::size_t nameLength = CaseFolding::foldedPrefixLength(html_, lt + 1, element_);
            if (nameLength == 0)
                continue;
            const std::size_t nameEnd = lt + 1 + nameLength;
            if (!isBoundaryAfterWord(nameEnd))
                continue;
            // The attribute must come before the first ">" after the name ([^>]*?).
            const std::size_t tagEnd = nextByte(tagEndSearch_, nameEnd, '>');
            if (tagEnd == npos && withContent_)
                break; // the content needs a ">" after the value: no later anchor can match
            const std::size_t occurrence = nextMatchingOccurrence(nameEnd);
            if (occurrence == npos)
                break; // no attribute from here on yields a match, whatever tag precedes it
            if (occurrence >= tagEnd)
                continue;
            RegexMatch match = occurrenceMatch_;
            match.whole.begin = lt;
            pos = match.whole.end;
            matches.push_back(std::move(match));
        }
        return matches;
    }

private:
    std::string_view html_;
    std::string_view element_;
    std::string_view attribute_;
    bool withContent_;

    RememberedSearch tagEndSearch_;
    RememberedSearch occurrenceSearch_;
    RegexMatch occurrenceMatch_; // the match of the occurrence `occurrenceSearch_` found last
    RememberedSearch doubleQuoteSearch_;
    RememberedSearch singleQuoteSearch_;
    RememberedSearch unquotedEndSearch_;
    std::array<RememberedSearch, valueKinds> contentStartSearch_;
    std::array<RememberedSearch, valueKinds> closingTagSearch_;
    std::array<std::size_t, valueKinds> closingTagEnd_{}; // end of the tag each closing search found

    char32_t codePointAt(std::size_t pos, std::size_t& next) const {
        next = pos;
        return UTF8::decode(html_, next);
    }

    // ICU's \b right after a word character (the element name ends in a letter): the next
    // character must not be a word character, and a combining or format character is never a
    // boundary; the end of the text is one.
    bool isBoundaryAfterWord(std::size_t pos) const {
        if (pos >= html_.size())
            return true;
        std::size_t next = 0;
        const auto c = static_cast<UChar32>(codePointAt(pos, next));
        if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR)
            return false;
        return !UnicodeSets::isRegexWord(static_cast<char32_t>(c));
    }

    std::size_t skipSpaces(std::size_t pos) const {
        while (pos < html_.size()) {
            std::size_t next = 0;
            if (!UnicodeSets::isRegexSpace(codePointAt(pos, next)))
                break;
            pos = next;
        }
        return pos;
    }

    std::size_t nextByte(RememberedSearch& search, std::size_t from, char byte) const {
        return search(from, [&](std::size_t start) -> std::size_t {
            if (start >= html_.size())
                return npos;
            const void* found = std::memchr(html_.data() + start, byte, html_.size() - start);
            return found ? static_cast<std::size_t>(static_cast<const char*>(found) - html_.data()) : npos;
        });
    }

    // End of an unquoted value ([^\s">]+) starting at `from`.
    std::size_t unquotedEnd(std::size_t from) {
        std::size_t end = unquotedEndSearch_(from, [&](std::size_t pos) {
            while (pos < html_.size()) {
                std::size_t next = 0;
                char32_t c = codePointAt(pos, next);
                if (c == '"' || c == '>' || UnicodeSets::isRegexSpace(c))
                    return pos;
                pos = next;
            }
            return npos;
        });
        return end == npos ? html_.size() : end;
    }

    // The end of a closing tag (</name\s*>) starting at `lt`, or 0.
    std::size_t closingTagEndAt(std::size_t lt) const {
        if (lt + 1 >= html_.size() || html_[lt + 1] != '/')
            return 0;
        const std::size_t nameLength = CaseFolding::foldedPrefixLength(html_, lt + 2, element_);
        if (nameLength == 0)
            return 0;
        const std::size_t gt = skipSpaces(lt + 2 + nameLength);
        return gt < html_.size() && html_[gt] == '>' ? gt + 1 : 0;
    }

    // The first position at or after `from` where the attribute occurs and yields a match; that
    // match is left in `occurrenceMatch_`.
    std::size_t nextMatchingOccurrence(std::size_t from) {
        return occurrenceSearch_(from, [&](std::size_t start) {
            for (std::size_t p = start; p < html_.size(); ++p) {
                const std::size_t length = CaseFolding::foldedPrefixLength(html_, p, attribute_);
                if (length == 0)
                    continue;
                if (auto match = matchAfter(p + length)) {
                    occurrenceMatch_ = std::move(*match);
                    return p;
                }
            }
            return npos;
        });
    }

    // What the rest of the pattern gives after the attribute name ending at `nameEnd`:
    // \s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s">]+)) and, for anchors, [^>]*>(.*?)</a\s*>.
    std::optional<RegexMatch> matchAfter(std::size_t nameEnd) {
        const std::size_t equals = skipSpaces(nameEnd);
        if (equals >= html_.size() || html_[equals] != '=')
            return std::nullopt;
        const std::size_t value = skipSpaces(equals + 1);
        if (value >= html_.size())
            return std::nullopt;
        if (html_[value] == '"') {
            const std::size_t close = nextByte(doubleQuoteSearch_, value + 1, '"');
            if (close == npos)
                return std::nullopt; // and no other form can start with '"'
            return completed(doubleQuoted, value + 1, close, close + 1);
        }
        if (html_[value] == '\'') {
            const std::size_t close = nextByte(singleQuoteSearch_, value + 1, '\'');
            if (close != npos) {
                if (auto match = completed(singleQuoted, value + 1, close, close + 1))
                    return match;
            }
            // Otherwise the quote opens an unquoted value.
        }
        const std::size_t end = unquotedEnd(value);
        if (end == value)
            return std::nullopt;
        // A shorter unquoted value would reach the same ">" and fail the same way, so the longest
        // is the only one to try.
        return completed(unquoted, value, end, end);
    }

    std::optional<RegexMatch> completed(ValueKind kind, std::size_t begin, std::size_t end,
                                        std::size_t after) {
        RegexMatch match;
        match.groups.assign(withContent_ ? 4 : 3, std::nullopt);
        match.groups[static_cast<std::size_t>(kind)] = RegexMatch::Range{begin, end};
        if (!withContent_) {
            match.whole.end = after;
            return match;
        }
        const std::size_t gt = nextByte(contentStartSearch_[kind], after, '>');
        if (gt == npos)
            return std::nullopt;
        std::size_t& closeEnd = closingTagEnd_[kind];
        const std::size_t close = closingTagSearch_[kind](gt + 1, [&](std::size_t start) {
            for (std::size_t lt = html_.find('<', start); lt != npos; lt = html_.find('<', lt + 1)) {
                if (std::size_t tagEnd = closingTagEndAt(lt)) {
                    closeEnd = tagEnd;
                    return lt;
                }
            }
            return npos;
        });
        if (close == npos)
            return std::nullopt;
        match.groups[3] = RegexMatch::Range{gt + 1, close};
        match.whole.end = closeEnd;
        return match;
    }
};

} // namespace

std::vector<RegexMatch> LinkTagScanner::anchors(std::string_view html) {
    return AttributeScan(html, "a", "href", true).run();
}

std::vector<RegexMatch> LinkTagScanner::images(std::string_view html) {
    return AttributeScan(html, "img", "src", false).run();
}

} // namespace postlark

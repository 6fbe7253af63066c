// URLDetector.cpp - web addresses in plain text.
#include "text/URLDetector.hpp"

#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <unicode/uchar.h>

namespace postlark {

namespace {

bool hasPrefixIgnoringASCIICase(std::string_view text, std::size_t pos, std::string_view prefix) {
    return text.size() - pos >= prefix.size() &&
           CaseFolding::equalIgnoringASCIICase(text.substr(pos, prefix.size()), prefix);
}

// The code point that ends before `pos` is a word character.
bool followsWordCharacter(std::string_view text, std::size_t pos) {
    if (pos == 0)
        return false;
    std::size_t start = pos - 1;
    // Back over at most three continuation bytes to the start of the character.
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t next = start;
    const char32_t c = UTF8::decode(text, next);
    return next == pos && UnicodeSets::isRegexWord(c);
}

bool endsLink(char32_t c) {
    return c == '<' || c == '>' || c == '"' || UnicodeSets::isWhitespaceOrNewline(c) ||
           u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

bool isTrailingPunctuation(char c) {
    return std::string_view(".,;:!?'").find(c) != std::string_view::npos;
}

// The end of the link in [begin, end) once trailing punctuation and unpaired closing brackets
// are dropped; never before `minimum`.
std::size_t trimmedLinkEnd(std::string_view text, std::size_t begin, std::size_t end, std::size_t minimum) {
    long parentheses = 0; // "(" minus ")"
    long brackets = 0;    // "[" minus "]"
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
    }
    while (end > minimum) {
        const char last = text[end - 1];
        if (isTrailingPunctuation(last)) {
            --end;
            continue;
        }
        if (last == ')' && parentheses < 0) {
            ++parentheses;
            --end;
            continue;
        }
        if (last == ']' && brackets < 0) {
            ++brackets;
            --end;
            continue;
        }
        break;
    }
    return end;
}

} // namespace

std::vector<URLDetector::Match> URLDetector::matches(std::string_view text) {
    std::vector<Match> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char first = CaseFolding::asciiLower(text[pos]);
        std::size_t prefix = 0;
        bool completeScheme = false;
        if (first == 'h') {
            prefix = hasPrefixIgnoringASCIICase(text, pos, "http://")    ? 7
                     : hasPrefixIgnoringASCIICase(text, pos, "https://") ? 8
                                                                         : 0;
        } else if (first == 'w' && hasPrefixIgnoringASCIICase(text, pos, "www.") &&
                   !followsWordCharacter(text, pos)) {
            prefix = 4;
            completeScheme = true;
        }
        if (prefix == 0) {
            ++pos;
            continue;
        }
        std::size_t end = pos + prefix;
        while (end < text.size()) {
            std::size_t next = end;
            if (endsLink(UTF8::decode(text, next)))
                break;
            end = next;
        }
        // What was dropped holds no other start, so the scan goes on after the whole run.
        const std::size_t linkEnd = trimmedLinkEnd(text, pos, end, pos + prefix);
        if (linkEnd > pos + prefix) {
            std::string url = completeScheme ? "http://" : "";
            url.append(text.substr(pos, linkEnd - pos));
            found.push_back(Match{pos, linkEnd, std::move(url)});
        }
        pos = end;
    }
    return found;
}

} // namespace postlark

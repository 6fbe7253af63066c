// UnicodeSets.cpp - the white-space sets used by trimming, regex \s and blank separators.
#include "text/UnicodeSets.hpp"

#include "text/UTF8.hpp"

#include <unicode/uchar.h>

namespace postlark {

bool UnicodeSets::isWhitespaceOrNewline(char32_t c) {
    // ASCII fast path: space plus U+0009 to U+000D (tab, line feed, vertical tab, form feed,
    // carriage return), with no ICU lookup.
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    // U+0085 is a control character, not in category Z, so the category test below would miss it.
    if (c == 0x85)
        return true;
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool UnicodeSets::isRegexSpace(char32_t c) {
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool UnicodeSets::isRegexWord(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // These two are format characters, which the Alphabetic, mark, digit and connector tests below
    // do not cover, so they are listed here.
    if (c == 0x200C || c == 0x200D)
        return true;
    const auto codePoint = static_cast<UChar32>(c);
    return u_hasBinaryProperty(codePoint, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(codePoint) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool UnicodeSets::isBlank(char32_t c) {
    // Only space and tab: line feed and the other ASCII controls are not blanks.
    if (c < 0x80)
        return c == ' ' || c == '\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string_view UnicodeSets::trimmed(std::string_view text) {
    return trimmed(text, &isWhitespaceOrNewline);
}

std::string_view UnicodeSets::trimmed(std::string_view text, bool (*isTrimmed)(char32_t)) {
    // The end is trimmed from what the start trim left, so a text made only of trimmed code points
    // gives an empty view.
    return trimmedEnd(trimmedStart(text, isTrimmed), isTrimmed);
}

std::string_view UnicodeSets::trimmedStart(std::string_view text, bool (*isTrimmed)(char32_t)) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t c = UTF8::decode(text, next);
        // A replacement from ill-formed bytes is not white space, so it ends the trim as it should.
        if (!isTrimmed(c))
            break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view UnicodeSets::trimmedEnd(std::string_view text, bool (*isTrimmed)(char32_t)) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last sequence: at most three continuation bytes.
        std::size_t start = end - 1;
        // For "é" (C3 A9) at the end, `start` begins on A9, steps back to C3 and stops there,
        // giving a two-byte sequence.
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        // If the bytes before `end` are not exactly one well-formed sequence (a stray continuation
        // byte or a cut-off lead), trimming stops, as ill-formed UTF-8 is never trimmed.
        if (UTF8::validSequenceLength(text, start) != end - start)
            break;
        std::size_t pos = start;
        if (!isTrimmed(UTF8::decode(text, pos)))
            break;
        end = start;
    }
    return text.substr(0, end);
}

bool UnicodeSets::allOf(std::string_view text, bool (*predicate)(char32_t)) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // `decode` advances `pos` itself; ill-formed bytes reach the predicate as U+FFFD.
        if (!predicate(UTF8::decode(text, pos)))
            return false;
    }
    return true;
}

} // namespace postlark

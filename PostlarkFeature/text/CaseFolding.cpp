// CaseFolding.cpp - Unicode default lower- and upper-casing of UTF-8 text.
#include "text/CaseFolding.hpp"

#include "text/UTF8.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace postlark {

namespace {

// Any byte at 0x80 or above sends the text through ICU instead of the byte loop.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string CaseFolding::lowercased(std::string_view text) {
    if (isASCII(text))
        return asciiLowercased(text);
    icu::UnicodeString unicode = UTF8::toUnicodeString(text);
    // The root locale keeps language-specific mappings out, so the result does not depend on the
    // process locale.
    unicode.toLower(icu::Locale::getRoot());
    return UTF8::fromUnicodeString(unicode);
}

std::string CaseFolding::uppercased(std::string_view text) {
    if (isASCII(text))
        return asciiUppercased(text);
    icu::UnicodeString unicode = UTF8::toUnicodeString(text);
    unicode.toUpper(icu::Locale::getRoot());
    return UTF8::fromUnicodeString(unicode);
}

bool CaseFolding::equalIgnoringCase(std::string_view a, std::string_view b) {
    // Builds both lower-case strings in full before comparing, so the cost is linear in both
    // lengths even when they differ early.
    return lowercased(a) == lowercased(b);
}

std::string CaseFolding::asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string CaseFolding::asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool CaseFolding::equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different lengths unequal instead of reading past the end
    // of b.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::size_t CaseFolding::foldedPrefixLength(std::string_view text, std::size_t pos,
                                            std::string_view keyword) {
    std::size_t k = 0;
    std::size_t p = pos;
    // Walks text and keyword together. An ASCII byte must lower-case to the next keyword letter,
    // and a non-ASCII character must fully fold to UTF-16 units that match the next keyword
    // letters one by one.
    while (k < keyword.size()) {
        if (p >= text.size())
            return 0;
        auto byte = static_cast<unsigned char>(text[p]);
        if (byte < 0x80) {
            if (asciiLower(static_cast<char>(byte)) != keyword[k])
                return 0;
            ++k;
            ++p;
            continue;
        }
        // Non-ASCII: some characters fold to ASCII letters (U+017F to "s", U+FB06 to "st").
        char32_t c = UTF8::decode(text, p);
        UChar source[2];
        int32_t sourceLength = 0;
        // A code point takes at most two UTF-16 units, which is what source holds.
        U16_APPEND_UNSAFE(source, sourceLength, static_cast<UChar32>(c));
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        int32_t foldedLength = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status))
            return 0;
        // For example, with keyword "post", the text "po" followed by U+FB06 (3 bytes) folds to
        // "st". k then reaches 4 and the result is 2+3 = 5 bytes.
        for (int32_t i = 0; i < foldedLength; ++i) {
            if (k >= keyword.size() || folded[i] != static_cast<UChar>(keyword[k]))
                return 0;
            ++k;
        }
    }
    // The byte count can differ from the keyword's length when non-ASCII characters matched.
    return p - pos;
}

} // namespace postlark

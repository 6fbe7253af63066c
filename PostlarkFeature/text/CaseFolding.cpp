// CaseFolding.cpp - Unicode default lower- and upper-casing of UTF-8 text.
#include "text/CaseFolding.hpp"

#include "text/UTF8.hpp"

#include <unicode/locid.h>

#include <algorithm>

namespace postlark {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string CaseFolding::lowercased(std::string_view text) {
    if (isASCII(text))
        return asciiLowercased(text);
    icu::UnicodeString unicode = UTF8::toUnicodeString(text);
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
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace postlark

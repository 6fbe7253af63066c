// UTF8.cpp - UTF-8 validation, repair, code point decoding and ICU string conversion.
#include "text/UTF8.hpp"

#include <cstdint>
#include <cstring>

namespace postlark {

namespace {

struct LeadInfo {
    int length;                  // total sequence length, 0 for a byte that cannot start one
    unsigned char secondLow = 0; // allowed range of the second byte
    unsigned char secondHigh = 0;
};

// Table 3-7 of the Unicode standard: the second byte's range is what rules out overlongs,
// surrogates and code points above U+10FFFF.
LeadInfo leadInfo(unsigned char b) {
    if (b < 0x80)
        return {1};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0};
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the maximal subpart at `pos`: the valid sequence, or the ill-formed prefix that
// must become one U+FFFD. `valid` tells which.
std::size_t sequenceAt(std::string_view text, std::size_t pos, bool& valid) {
    auto lead = static_cast<unsigned char>(text[pos]);
    LeadInfo info = leadInfo(lead);
    valid = false;
    if (info.length == 0)
        return 1;
    if (info.length == 1) {
        valid = true;
        return 1;
    }
    std::size_t n = 1;
    if (pos + 1 >= text.size())
        return 1;
    auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < info.secondLow || second > info.secondHigh)
        return 1;
    n = 2;
    while (n < static_cast<std::size_t>(info.length)) {
        if (pos + n >= text.size() || !isContinuation(static_cast<unsigned char>(text[pos + n])))
            return n;
        ++n;
    }
    valid = true;
    return n;
}

// The first position at or after `pos` that holds a byte of 0x80 or above, or the end.
std::size_t asciiRunEnd(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    while (pos + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (word & highBits)
            break;
        pos += 8;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
        ++pos;
    return pos;
}

} // namespace

std::string repairUTF8(std::string_view bytes) {
    if (UTF8::isValid(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        bool valid = false;
        std::size_t n = sequenceAt(bytes, pos, valid);
        if (valid)
            out.append(bytes.substr(pos, n));
        else
            out.append("\xEF\xBF\xBD");
        pos += n;
    }
    return out;
}

bool UTF8::isValid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            // Mail text is mostly ASCII: step over eight such bytes at a time.
            pos = asciiRunEnd(bytes, pos + 1);
            continue;
        }
        bool valid = false;
        std::size_t n = sequenceAt(bytes, pos, valid);
        if (!valid)
            return false;
        pos += n;
    }
    return true;
}

std::size_t UTF8::validSequenceLength(std::string_view text, std::size_t pos) {
    bool valid = false;
    std::size_t n = sequenceAt(text, pos, valid);
    return valid ? n : 0;
}

char32_t UTF8::decode(std::string_view text, std::size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    bool valid = false;
    std::size_t n = sequenceAt(text, pos, valid);
    if (!valid) {
        pos += n;
        return replacementCharacter;
    }
    char32_t cp = lead & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += n;
    return cp;
}

void UTF8::append(std::string& out, char32_t cp) {
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = replacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

icu::UnicodeString UTF8::toUnicodeString(std::string_view utf8) {
    // Repair first so that ill-formed input maps exactly as repairUTF8 does.
    if (UTF8::isValid(utf8))
        return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string repaired = repairUTF8(utf8);
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(repaired.data(), static_cast<int32_t>(repaired.size())));
}

std::string UTF8::fromUnicodeString(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace postlark

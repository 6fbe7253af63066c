// OutsideText.cpp - text from mail and other outside sources made safe to show in a line or a title.
#include "text/OutsideText.hpp"

#include "text/UTF8.hpp"

namespace postlark {

namespace {

// U+2028 and U+2029 count as line breaks here, so `kept` preserves them just as it preserves CR
// and LF.
bool isLineBreak(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// This covers C0 controls, DEL and C1 controls, a range that includes CR and LF.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

} // namespace

char32_t OutsideText::shownAs(char32_t c, LineBreaks breaks) {
    // Printable ASCII is nearly every character of mail: answer it first.
    if (c >= 0x20 && c < 0x7F)
        return c;
    // Line breaks must be tested before controls; otherwise CR and LF would become spaces even
    // under `kept`.
    if (isLineBreak(c))
        return breaks == LineBreaks::kept ? c : U' ';
    if (isControl(c))
        return U' ';
    if (isDirectionControl(c))
        return directionMark;
    return c;
}

std::string OutsideText::shown(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        // ASCII bytes are copied without decoding. Any other byte starts a UTF-8 decode, which
        // advances `pos` past the whole sequence.
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        UTF8::append(out, shownAs(UTF8::decode(text, pos), breaks));
    }
    return out;
}

bool OutsideText::makeShown(char16_t* units, std::size_t count, LineBreaks breaks) {
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        // A surrogate unit lies in no replaced range, so it comes back unchanged. Every
        // replacement (a space or U+FFFD) fits one unit, so the narrowing cast below loses
        // nothing.
        const char32_t shown = shownAs(units[i], breaks);
        if (shown != units[i]) {
            units[i] = static_cast<char16_t>(shown);
            changed = true;
        }
    }
    return changed;
}

bool OutsideText::needsChange(const char16_t* units, std::size_t count, LineBreaks breaks) {
    // This uses the same per-unit test as makeShown and stops at the first difference; false means
    // makeShown would change nothing.
    for (std::size_t i = 0; i < count; ++i)
        if (shownAs(units[i], breaks) != units[i])
            return true;
    return false;
}

} // namespace postlark

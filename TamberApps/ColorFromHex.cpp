// ColorFromHex.cpp - an entry's tint from its "color" text.
#include "TamberApps/ColorFromHex.hpp"

#include <charconv>
#include <cstdint>

namespace tamber {

std::optional<QColor> colorFromHex(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isTrimmed = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    if (begin < end && text[begin] == u'#')
        ++begin;
    if (end - begin != 6)
        return std::nullopt;
    // Six characters that are all ASCII, so the Latin-1 bytes are the characters themselves.
    char digits[6];
    for (qsizetype index = 0; index < 6; ++index) {
        const QChar c = text[begin + index];
        if (c.unicode() > 0x7f)
            return std::nullopt;
        digits[index] = static_cast<char>(c.unicode());
    }
    // from_chars takes neither blanks, "0x" nor a sign; the one "+" the platform parser accepts is
    // dropped by hand, which leaves five digits.
    const char* first = digits[0] == '+' ? digits + 1 : digits;
    std::uint32_t value = 0;
    const auto [stop, error] = std::from_chars(first, digits + 6, value, 16);
    if (error != std::errc() || stop != digits + 6)
        return std::nullopt;
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

} // namespace tamber

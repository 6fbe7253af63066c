// NamedAddress.cpp - an address header value split into display name and angle-bracketed address.
#include "text/NamedAddress.hpp"

#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <vector>

namespace postlark {

namespace {

/// ICU's line terminators: what "." does not match and what "$" may stand before at the end.
bool isLineTerminator(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

char32_t codePointAt(std::string_view text, std::size_t pos) {
    return UTF8::decode(text, pos);
}

/// The offset of the ">" that "$" may follow: the last character, or the one before a final line
/// terminator (before a final CR LF pair). npos when no such ">" exists.
std::size_t closingBracket(std::string_view value) {
    if (value.empty())
        return std::string_view::npos;
    std::size_t last = value.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(value[last]) & 0xC0) == 0x80)
        --last; // back to the start of the last code point
    std::size_t bracket = last;
    if (value.ends_with("\r\n"))
        bracket = value.size() - 3; // "$" does not stand between CR and LF
    else if (isLineTerminator(codePointAt(value, last)))
        bracket = last - 1;
    if (bracket >= value.size() || value[bracket] != '>')
        return std::string_view::npos;
    return bracket;
}

} // namespace

NamedAddress NamedAddress::split(std::string_view value) {
    const NamedAddress whole{std::nullopt, std::string(value)};
    const std::size_t close = closingBracket(value);
    if (close == std::string_view::npos)
        return whole;
    // "[^>]+" cannot pass a ">", so the opening "<" lies after the last ">" before `close`.
    const std::size_t previousClose = value.rfind('>', close == 0 ? 0 : close - 1);
    const std::size_t firstOpen =
        previousClose == std::string_view::npos || previousClose == close ? 0 : previousClose + 1;

    // Code point starts, with the end as a last entry; nextNonSpace[i] is the first start at or
    // after start i that is no \s, so trying every end of group 1 costs constant time each.
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < value.size(); UTF8::decode(value, pos))
        starts.push_back(pos);
    const std::size_t count = starts.size();
    starts.push_back(value.size());
    std::vector<std::size_t> nextNonSpace(count + 1, value.size());
    for (std::size_t i = count; i-- > 0;)
        nextNonSpace[i] =
            UnicodeSets::isRegexSpace(codePointAt(value, starts[i])) ? nextNonSpace[i + 1] : starts[i];

    // Group 1 grows one code point at a time (lazy) and cannot take a line terminator; the first
    // end of it that reaches a usable "<" over white space is the match.
    for (std::size_t i = 1; i <= count; ++i) {
        if (isLineTerminator(codePointAt(value, starts[i - 1])))
            break;
        const std::size_t open = nextNonSpace[i];
        if (open >= value.size() || value[open] != '<' || open < firstOpen || open + 1 >= close)
            continue; // no "<", a ">" between the brackets, or nothing between them
        const std::string_view name = UnicodeSets::trimmed(value.substr(0, starts[i]), &UnicodeSets::isBlank);
        std::string address(value.substr(open + 1, close - open - 1));
        if (name.empty())
            return {std::nullopt, std::move(address)};
        return {std::string(name), std::move(address)};
    }
    return whole;
}

} // namespace postlark

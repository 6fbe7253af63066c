// SubstringSearch.cpp - whether a text holds a term, fast for the short terms searches look for.
#include "text/SubstringSearch.hpp"

#include <array>
#include <cstddef>
#include <cstring>

namespace postlark {

namespace {

/// How common each byte is in the lower-cased texts searches run over, higher for more common:
/// space and the English letters by their frequency, then digits and punctuation; other bytes
/// (upper case, controls, UTF-8 sequences) rank low. Only the choice of the byte to scan for
/// depends on it, never the result.
constexpr std::array<unsigned char, 256> commonness = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0x80; c < 0x100; ++c)
        table[c] = 20; // UTF-8 lead and continuation bytes: common in texts of other scripts
    for (unsigned char c : std::string_view("0123456789"))
        table[c] = 30;
    for (unsigned char c : std::string_view(".,:;-/@'_=?&#!\"()<>%+*[]"))
        table[c] = 25;
    // Letters from the least common to the most common.
    const std::string_view letters = "zqxjkvbpygfwmucldrhsnioate";
    for (std::size_t i = 0; i < letters.size(); ++i)
        table[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(40 + 8 * i);
    table[' '] = 255;
    table['\n'] = 60;
    return table;
}();

bool containsWithMemmem(const char* text, std::size_t size, std::string_view term) {
    return ::memmem(text, size, term.data(), term.size()) != nullptr;
}

} // namespace

bool SubstringSearch::contains(std::string_view text, std::string_view term) {
    if (term.empty())
        return true;
    if (term.size() > text.size())
        return false;
    if (term.size() == 1)
        return std::memchr(text.data(), term.front(), text.size()) != nullptr;

    std::size_t anchor = 0;
    for (std::size_t i = 1; i < term.size(); ++i)
        if (commonness[static_cast<unsigned char>(term[i])] <
            commonness[static_cast<unsigned char>(term[anchor])])
            anchor = i;
    const char anchorByte = term[anchor];

    // A match starting at `start` has the anchor byte at start + anchor; starts run from 0 to
    // text.size() - term.size().
    const char* const begin = text.data();
    const char* scan = begin + anchor;
    const char* const scanEnd = begin + (text.size() - term.size()) + anchor + 1;
    // Bytes of comparisons allowed before the rest goes to memmem: keeps the whole linear.
    std::size_t budget = text.size() + 64;
    while (scan < scanEnd) {
        const auto* found =
            static_cast<const char*>(std::memchr(scan, anchorByte, static_cast<std::size_t>(scanEnd - scan)));
        if (!found)
            return false;
        const char* start = found - anchor;
        if (std::memcmp(start, term.data(), term.size()) == 0)
            return true;
        if (budget < term.size()) {
            const std::size_t from = static_cast<std::size_t>(start - begin) + 1;
            return containsWithMemmem(begin + from, text.size() - from, term);
        }
        budget -= term.size();
        scan = found + 1;
    }
    return false;
}

} // namespace postlark

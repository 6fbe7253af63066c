// Base64.cpp - Base64 (RFC 4648) and hexadecimal digits.
#include "text/Base64.hpp"

#include <array>

#include <cstdint>

namespace postlark {

namespace {

// All three markers sit above 63, so a table lookup of any non-digit byte gives a value of at
// least 64.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kFill = 0xFD;

// Builds a 256-entry map from byte to digit value or marker. The default is kSkip under unknown
// and kInvalid otherwise. The 64 alphabet characters then get 0 to 63, white space becomes kSkip
// only under whitespace, and "=" is always kFill, overriding the default.
constexpr std::array<std::uint8_t, 256> makeBase64Table(Base64Skip skip) {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = skip == Base64Skip::unknown ? kSkip : kInvalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    if (skip == Base64Skip::whitespace)
        for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'})
            table[c] = kSkip;
    table['='] = kFill;
    return table;
}

// One table per skip mode is built at compile time, so decoding picks a table once instead of
// branching on the mode for each byte.
constexpr auto kStrictTable = makeBase64Table(Base64Skip::nothing);
constexpr auto kWhitespaceTable = makeBase64Table(Base64Skip::whitespace);
constexpr auto kUnknownTable = makeBase64Table(Base64Skip::unknown);

} // namespace

// Accepts ASCII hex digits in either case; any other char, including bytes above 0x7F, gives -1.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Maps by ranges of the standard alphabet: 'a' gives 26 and '0' gives 52. "=" and every other
// character give -1 rather than a fill marker.
int base64DigitValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::optional<std::string> decodeBase64(std::string_view encoded, Base64Skip skip) {
    const auto& kBase64Table = skip == Base64Skip::nothing      ? kStrictTable
                               : skip == Base64Skip::whitespace ? kWhitespaceTable
                                                                : kUnknownTable;
    // Every four input bytes yield at most three output bytes, and the extra three cover a final
    // partial quantum. The string is cut to the written length at the end.
    std::string out(encoded.size() / 4 * 3 + 3, '\0');
    char* write = out.data();
    const auto* input = reinterpret_cast<const unsigned char*>(encoded.data());
    const std::size_t n = encoded.size();
    std::uint32_t quantum = 0;
    std::size_t digits = 0; // alphabet characters in the current quantum
    std::size_t fill = 0;   // "=" seen so far; after the first, only white space and "=" may follow
    std::size_t i = 0;
    while (i < n) {
        // Between quanta (where no fill has been seen), runs of four alphabet characters are the
        // common case: decode them a quantum at a time until something else comes.
        if (digits == 0) {
            // The fast path runs only when no digit is pending. A fill needs two digits before it
            // and digits is not reset afterwards, so this path is never taken once "=" has been
            // seen.
            while (i + 4 <= n) {
                const std::uint32_t a = kBase64Table[input[i]];
                const std::uint32_t b = kBase64Table[input[i + 1]];
                const std::uint32_t c = kBase64Table[input[i + 2]];
                const std::uint32_t d = kBase64Table[input[i + 3]];
                // A single OR finds a marker anywhere among the four bytes and hands the group to
                // the byte-at-a-time loop below.
                if ((a | b | c | d) >= 64)
                    break;
                const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
                write[0] = static_cast<char>((bits >> 16) & 0xFF);
                write[1] = static_cast<char>((bits >> 8) & 0xFF);
                write[2] = static_cast<char>(bits & 0xFF);
                write += 3;
                i += 4;
            }
            if (i == n)
                break;
        }
        // The slow path takes one byte at a time and handles skipped bytes, fill, and quanta split
        // by skipped bytes.
        std::uint8_t value = kBase64Table[input[i++]];
        if (value == kSkip)
            continue;
        if (value == kInvalid)
            return std::nullopt;
        if (value == kFill) {
            // Fill completes a quantum that holds two or three digits.
            if (digits < 2 || digits + fill >= 4)
                return std::nullopt;
            ++fill;
            continue;
        }
        if (fill > 0)
            return std::nullopt; // data after the fill
        quantum = (quantum << 6) | value;
        // A quantum completed across skipped bytes is flushed the same way as a fast-path group.
        if (++digits == 4) {
            write[0] = static_cast<char>((quantum >> 16) & 0xFF);
            write[1] = static_cast<char>((quantum >> 8) & 0xFF);
            write[2] = static_cast<char>(quantum & 0xFF);
            write += 3;
            quantum = 0;
            digits = 0;
        }
    }
    // With no pending digits no tail is needed, so an input of only skipped bytes decodes to an
    // empty string rather than nothing.
    if (digits != 0) {
        if (digits + fill != 4)
            return std::nullopt; // a last quantum without its fill
        // Fill bits are dropped. Two digits hold 12 bits, and >>4 keeps the top 8 as one byte.
        // Three digits hold 18 bits, and >>10 and >>2 give two bytes, dropping the last 2 bits.
        if (digits == 2) {
            *write++ = static_cast<char>((quantum >> 4) & 0xFF);
        } else {
            *write++ = static_cast<char>((quantum >> 10) & 0xFF);
            *write++ = static_cast<char>((quantum >> 2) & 0xFF);
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per started group of three bytes; for example, 4 bytes give (4+2)/3*4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    // Each whole group of three bytes becomes 24 bits, cut into four 6-bit indexes from the
    // highest bits down.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(bits >> 18) & 63]);
        out.push_back(alphabet[(bits >> 12) & 63]);
        out.push_back(alphabet[(bits >> 6) & 63]);
        out.push_back(alphabet[bits & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two characters and "=="; two give three characters and one "=".
        // The missing low bits are zero.
        const std::uint32_t bits = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(alphabet[(bits >> 18) & 63]);
        out.push_back(alphabet[(bits >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(bits >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace postlark

// MIMEDecoders.cpp - base64 and quoted-printable body decoders.
#include "model/MIMEDecoders.hpp"

#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"

#include <array>
#include <cstdint>

namespace postlark {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kFill = 0xFD;

constexpr std::array<std::uint8_t, 256> makeBase64Table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'})
        table[c] = kSkip;
    table['='] = kFill;
    return table;
}

constexpr auto kBase64Table = makeBase64Table();

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedASCII(std::string_view text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> MIMEDecoders::decodeBase64(std::string_view encoded) {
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
            while (i + 4 <= n) {
                const std::uint32_t a = kBase64Table[input[i]];
                const std::uint32_t b = kBase64Table[input[i + 1]];
                const std::uint32_t c = kBase64Table[input[i + 2]];
                const std::uint32_t d = kBase64Table[input[i + 3]];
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
        if (++digits == 4) {
            write[0] = static_cast<char>((quantum >> 16) & 0xFF);
            write[1] = static_cast<char>((quantum >> 8) & 0xFF);
            write[2] = static_cast<char>(quantum & 0xFF);
            write += 3;
            quantum = 0;
            digits = 0;
        }
    }
    if (digits != 0) {
        if (digits + fill != 4)
            return std::nullopt; // a last quantum without its fill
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

std::string MIMEDecoders::decodeQuotedPrintable(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    const std::size_t n = encoded.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c != '=') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (i + 2 < n) {
            int high = hexDigitValue(encoded[i + 1]);
            int low = hexDigitValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        // A soft line break: "=", optional transport padding, then CR LF, LF or CR.
        std::size_t j = i + 1;
        while (j < n && isBlank(static_cast<unsigned char>(encoded[j])))
            ++j;
        if (j < n && (encoded[j] == '\r' || encoded[j] == '\n')) {
            if (encoded[j] == '\r' && j + 1 < n && encoded[j + 1] == '\n')
                ++j;
            i = j + 1;
            continue;
        }
        out.push_back('=');
        ++i;
    }
    return out;
}

std::optional<std::string> MIMEDecoders::decode(std::string_view body, std::string_view encoding) {
    std::string name = CaseFolding::asciiLowercased(trimmedASCII(encoding));
    if (name == "base64")
        return decodeBase64(body);
    if (name == "quoted-printable")
        return decodeQuotedPrintable(body);
    return std::string(body);
}

} // namespace postlark

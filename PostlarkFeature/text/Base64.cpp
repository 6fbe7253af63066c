// Base64.cpp - Base64 (RFC 4648) and hexadecimal digits.
#include "text/Base64.hpp"

#include <cstdint>

namespace postlark {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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

std::optional<std::string> decodeStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // data after the fill
            values[k] = base64DigitValue(c);
            if (values[k] < 0)
                return std::nullopt;
        }
        const std::uint32_t bits =
            (static_cast<std::uint32_t>(values[0]) << 18) | (static_cast<std::uint32_t>(values[1]) << 12) |
            (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        if (padding < 2)
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(bits >> 18) & 63]);
        out.push_back(alphabet[(bits >> 12) & 63]);
        out.push_back(alphabet[(bits >> 6) & 63]);
        out.push_back(alphabet[bits & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t bits = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(alphabet[(bits >> 18) & 63]);
        out.push_back(alphabet[(bits >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(bits >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace postlark

// UUID.cpp - 128-bit identifiers of messages and attachments.
#include "model/UUID.hpp"

#include "platform/SecureRandom.hpp"
#include "text/Base64.hpp"

namespace postlark {

// The high nibble of byte 6 is forced to 4 (the version) and the top two bits of byte 8 to binary
// 10 (the variant), leaving 122 random bits.
UUID UUID::random() {
    std::array<std::uint8_t, 16> bytes{};
    SecureRandom::fill(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

// Positions 8, 13, 18 and 23 must be hyphens; every other run starts a two-digit pair. The loop
// advances by 2 per byte and fills exactly 16 bytes, so "0a" or "0A" both become 10.
std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexDigitValue(text[i]);
        int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return UUID(bytes);
}

// Hyphens go before bytes 4, 6, 8 and 10, which gives digit groups of 8-4-4-4-12.
std::string UUID::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace postlark

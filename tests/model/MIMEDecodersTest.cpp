// MIMEDecodersTest.cpp - the base64 body decoder against a character-by-character reading.
#include "model/MIMEDecoders.hpp"
#include "text/Base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

/// The base64 rules read one character at a time: alphabet characters fill quanta of four, white
/// space is skipped, "=" may complete a quantum of two or three, anything else (or data after the
/// fill, or a last quantum without its fill) fails.
std::optional<std::string> characterByCharacter(std::string_view encoded) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t quantum = 0;
    std::size_t digits = 0;
    std::size_t fill = 0;
    for (char c : encoded) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
            continue;
        if (c == '=') {
            if (digits < 2 || digits + fill >= 4)
                return std::nullopt;
            ++fill;
            continue;
        }
        std::size_t value = alphabet.find(c);
        if (value == std::string_view::npos || fill > 0)
            return std::nullopt;
        quantum = (quantum << 6) | static_cast<std::uint32_t>(value);
        if (++digits == 4) {
            out.push_back(static_cast<char>(quantum >> 16));
            out.push_back(static_cast<char>(quantum >> 8));
            out.push_back(static_cast<char>(quantum));
            quantum = 0;
            digits = 0;
        }
    }
    if (digits == 0)
        return out;
    if (digits + fill != 4)
        return std::nullopt;
    out.push_back(static_cast<char>(digits == 2 ? quantum >> 4 : quantum >> 10));
    if (digits == 3)
        out.push_back(static_cast<char>(quantum >> 2));
    return out;
}

TEST(MIMEDecoders, Base64AgreesWithCharacterByCharacterReadingOnRandomText) {
    std::mt19937 random(20261212);
    const std::string_view valid = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string_view rare = " \t\r\n\v\f=-*.\x80\xFF";
    int decoded = 0;
    for (int n = 0; n < 20000; ++n) {
        // Mostly alphabet characters, so runs of whole quanta meet white space, fill and junk at
        // every offset.
        std::string text;
        const std::size_t length = random() % 64;
        const std::uint32_t rarity = 2 + random() % 30;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(random() % rarity == 0 ? rare[random() % rare.size()]
                                                  : valid[random() % valid.size()]);
        if (n % 3 == 0) // a proper ending now and then
            text += std::string("AB==").substr(0, random() % 5);
        const auto expected = characterByCharacter(text);
        ASSERT_EQ(decodeBase64(text, Base64Skip::whitespace), expected) << testing::PrintToString(text);
        decoded += expected.has_value();
    }
    EXPECT_GT(decoded, 2000); // the decodable cases are well represented
}

TEST(MIMEDecoders, Base64DecodesLongLinesOfEveryByte) {
    std::string bytes;
    for (int i = 0; i < 3 * 1000 + 2; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        encoded += alphabet[(v >> 18) & 63];
        encoded += alphabet[(v >> 12) & 63];
        encoded += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        encoded += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if (i % 57 == 54)
            encoded += "\r\n";
    }
    EXPECT_EQ(decodeBase64(encoded, Base64Skip::whitespace), bytes);
}

} // namespace
} // namespace postlark

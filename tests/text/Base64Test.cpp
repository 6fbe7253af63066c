// Base64Test.cpp - strict Base64 decoding, encoding and digit values.
#include "text/Base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace postlark {
namespace {

TEST(Base64, StrictDecodingAcceptsOnlyFilledStandardBase64) {
    struct Row {
        const char* input;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9v", std::string("foo")},
        {"AP8=", std::string("\x00\xff", 2)},
        {"Zg", std::nullopt},          // fill missing
        {"Zg=", std::nullopt},         // length not a multiple of four
        {"Z===", std::nullopt},        // too much fill
        {"Zg==Zm9v", std::nullopt},    // data after the fill
        {"Zm=v", std::nullopt},        // fill inside a group
        {"Zm9 ", std::nullopt},        // blanks are not skipped
        {"Zm9v\r\n", std::nullopt},    // nor are line breaks
        {"Zm-_", std::nullopt},        // URL-safe letters are not standard Base64
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(decodeBase64(row.input, Base64Skip::nothing), row.expected);
    }
}

TEST(Base64, EncodingRoundTripsEveryLengthAndByte) {
    std::string bytes;
    for (int i = 0; i < 260; ++i) {
        SCOPED_TRACE(i);
        std::string encoded = encodeBase64(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(decodeBase64(encoded, Base64Skip::nothing), bytes);
        bytes.push_back(static_cast<char>(i * 37));
    }
    EXPECT_EQ(encodeBase64("foob"), "Zm9vYg==");
}

TEST(Base64, DigitValues) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_EQ(hexDigitValue('\xff'), -1);
    EXPECT_EQ(base64DigitValue('A'), 0);
    EXPECT_EQ(base64DigitValue('/'), 63);
    EXPECT_EQ(base64DigitValue('='), -1);
    EXPECT_EQ(base64DigitValue('-'), -1);
}

} // namespace
} // namespace postlark

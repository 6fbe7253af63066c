// UTF8ValidationTest.cpp - validation of long, mostly ASCII texts against ICU's reading.
#include "text/UTF8.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

TEST(UTF8Validation, AgreesWithICUWhereverTheNonASCIIBytesFall) {
    // Runs of ASCII longer than a word, with a valid or invalid sequence at every offset.
    std::mt19937 random(20261212);
    const char* const sequences[] = {
        "\xC3\xA9",     "\xE2\x9C\x93", "\xF0\x9F\x91\x8D", "\x80", "\xC3", "\xE2\x9C",
        "\xED\xA0\x80", "\xC0\xAF",     "\xF4\x90\x80\x80", "\xFF"};
    for (int n = 0; n < 5000; ++n) {
        std::string text;
        for (std::uint32_t parts = 1 + random() % 4; parts > 0; --parts) {
            text.append(random() % 24, 'a');
            if (random() % 4 != 0)
                text += sequences[random() % std::size(sequences)];
        }
        std::string icu;
        icu::UnicodeString::fromUTF8(text).toUTF8String(icu);
        // ICU replaces whatever is ill-formed, so the text comes back unchanged exactly when valid.
        ASSERT_EQ(UTF8::isValid(text), icu == text) << testing::PrintToString(text);
    }
}

} // namespace
} // namespace postlark

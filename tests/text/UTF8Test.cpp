// UTF8Test.cpp - UTF-8 repair, validation and decoding.
#include "text/UTF8.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

// Checks the UTF-8 helpers: repairUTF8 against a table of named cases and against ICU's own
// conversion of random byte strings, then decode, append and the round trip through
// icu::UnicodeString. Repair turns each maximal ill-formed subsequence into one U+FFFD, so a
// cut-short sequence gives a single replacement while overlong, surrogate and above-maximum forms
// give one per byte. The FFFD macro spells that replacement character in UTF-8 so expected strings
// read as text.
struct RepairCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

class RepairUTF8 : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairUTF8, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
    const RepairCase& c = GetParam();
    EXPECT_EQ(repairUTF8(c.input), c.expected);
    EXPECT_TRUE(UTF8::isValid(repairUTF8(c.input)));
    // Valid input must come back unchanged and invalid input changed, so isValid has to agree with
    // whether repair altered the text.
    EXPECT_EQ(UTF8::isValid(c.input), c.input == c.expected);
}

#define FFFD "\xEF\xBF\xBD"

// Literals are split where a hex escape is followed by a letter such as 'b', which would otherwise
// be read as one more hex digit of the escape; adjacent literals then join, so FFFD FFFD is two
// replacements.
INSTANTIATE_TEST_SUITE_P(
    Table, RepairUTF8,
    testing::Values(RepairCase{"Empty", "", ""}, RepairCase{"ASCII", "plain text", "plain text"},
                    RepairCase{"WellFormedMultiByte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                               "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    RepairCase{"LoneContinuation",
                               "a\x80"
                               "b",
                               "a" FFFD "b"},
                    RepairCase{"TruncatedThreeByteIsOne",
                               "\xE2\x82"
                               "x",
                               FFFD "x"},
                    RepairCase{"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok" FFFD},
                    RepairCase{"OverlongIsPerByte", "\xC0\xAF", FFFD FFFD},
                    RepairCase{"SurrogateIsPerByte", "\xED\xA0\x80", FFFD FFFD FFFD},
                    RepairCase{"AboveMaximumIsPerByte", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                    RepairCase{"InvalidLeadBytes", "\xFE\xFF", FFFD FFFD},
                    RepairCase{"Latin1Text", "\xE9t\xE9", FFFD "t" FFFD},
                    // The example of the Unicode standard's section 3.9 (U+FFFD substitution).
                    RepairCase{"UnicodeStandardExample",
                               "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                               "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairUTF8, AgreesWithICUOnRandomBytes) {
    // A fixed seed makes any failing input repeat on every run.
    std::mt19937 random(20261212);
    const unsigned char alphabet[] = {'a',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                      0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 5000; ++n) {
        std::string bytes;
        // Lengths run from 0 to 11 bytes, drawn from the small alphabet above.
        std::size_t length = random() % 12;
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(alphabet[random() % sizeof alphabet]));
        std::string icu;
        // ICU's fromUTF8 replaces ill-formed input with U+FFFD, so converting back gives the
        // reference repair to compare with.
        icu::UnicodeString::fromUTF8(bytes).toUTF8String(icu);
        ASSERT_EQ(repairUTF8(bytes), icu) << testing::PrintToString(bytes);
    }
}

TEST(UTF8, DecodeAdvancesOverCodePointsAndMaximalSubparts) {
    std::string text = "a\xC3\xA9\xE2\x82"
                       "b\xF0\x9F\x98\x80";
    std::vector<char32_t> decoded;
    std::vector<std::size_t> offsets;
    // decode takes pos by reference and moves it past what it consumed, and the loop relies on
    // that advance: 'a' ends at 1, the two-byte character at 3, the cut-short pair at 5 as one
    // U+FFFD, 'b' at 6 and the four-byte character at 10.
    for (std::size_t pos = 0; pos < text.size();) {
        decoded.push_back(UTF8::decode(text, pos));
        offsets.push_back(pos);
    }
    EXPECT_EQ(decoded, (std::vector<char32_t>{'a', 0xE9, 0xFFFD, 'b', 0x1F600}));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{1, 3, 5, 6, 10}));
}

TEST(UTF8, AppendEncodesScalarsAndReplacesTheRest) {
    std::string out;
    // The last two values are a surrogate and one above U+10FFFF; neither is a scalar value, so
    // each is appended as one replacement.
    for (char32_t c : {char32_t('A'), char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600), char32_t(0xD800),
                       char32_t(0x110000)})
        UTF8::append(out, c);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" FFFD FFFD);
}

TEST(UTF8, UnicodeStringRoundTripRepairs) {
    EXPECT_EQ(UTF8::fromUnicodeString(UTF8::toUnicodeString("x\xE2\x82y\xF0\x9F\x98\x80")),
              "x" FFFD "y\xF0\x9F\x98\x80");
    // A lone high surrogate in UTF-16 has no UTF-8 form and comes out as one replacement.
    icu::UnicodeString loneSurrogate(static_cast<UChar>(0xD800));
    EXPECT_EQ(UTF8::fromUnicodeString(loneSurrogate), FFFD);
}

} // namespace
} // namespace postlark

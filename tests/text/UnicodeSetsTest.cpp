// UnicodeSetsTest.cpp - white-space sets and trimming.
#include "text/UnicodeSets.hpp"

#include "text/ICURegex.hpp"
#include "text/UTF8.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// Pins down three white-space predicates and the trimming built on them. The first test compares
// isRegexSpace with ICU's "\s" over every code point but the surrogates; a table then lists each
// sample character's membership in the three sets; the trimming tests show that only well-formed
// characters at the ends are removed and that a predicate passed in chooses which set is trimmed.
TEST(UnicodeSets, RegexSpaceEqualsICURegexClassOverEveryCodePoint) {
    std::string all;
    std::vector<char32_t> codePoints;
    // Surrogates are skipped because they have no UTF-8 form; every other code point is appended
    // once, in ascending order.
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        UTF8::append(all, c);
        codePoints.push_back(c);
    }
    static const ICURegex space("\\s");
    std::vector<char32_t> regexSpaces;
    // Each match begins on a code point boundary, so decoding at its begin yields the matched
    // character, and matches come in text order, giving an ascending list comparable with the
    // predicate's.
    for (const RegexMatch& match : space.findAll(all)) {
        std::size_t pos = match.whole.begin;
        regexSpaces.push_back(UTF8::decode(all, pos));
    }
    std::vector<char32_t> predicateSpaces;
    for (char32_t c : codePoints) {
        if (UnicodeSets::isRegexSpace(c))
            predicateSpaces.push_back(c);
    }
    EXPECT_EQ(predicateSpaces, regexSpaces);
}

struct SetCase {
    char32_t codePoint;
    bool whitespaceOrNewline;
    bool regexSpace;
    bool blank;
};

TEST(UnicodeSets, MembershipOfTheThreeSets) {
    // Blank is the whitespace set without line breaks: space, tab and the wide spaces are in it,
    // while newline, carriage return, vertical tab, form feed and the line and paragraph
    // separators are whitespace only; zero width and similar format characters are in none of the
    // sets.
    const SetCase cases[] = {
        {' ', true, true, true},       {'\t', true, true, true},      {'\n', true, true, false},
        {'\r', true, true, false},     {0x0B, true, true, false},     {0x0C, true, true, false},
        {0x85, true, true, false},     {0xA0, true, true, true},      {0x1680, true, true, true},
        {0x2003, true, true, true},    {0x2028, true, true, false},   {0x2029, true, true, false},
        {0x202F, true, true, true},    {0x3000, true, true, true},    {0x200B, false, false, false},
        {0xFEFF, false, false, false}, {0x180E, false, false, false}, {'a', false, false, false},
        {0x1C, false, false, false},   {0xFFFD, false, false, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.codePoint));
        EXPECT_EQ(UnicodeSets::isWhitespaceOrNewline(c.codePoint), c.whitespaceOrNewline);
        EXPECT_EQ(UnicodeSets::isRegexSpace(c.codePoint), c.regexSpace);
        EXPECT_EQ(UnicodeSets::isBlank(c.codePoint), c.blank);
    }
}

TEST(UnicodeSets, TrimmingRemovesWhitespaceAndLineBreaksAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"  a  b  ", "a  b"},
        {"\xE3\x80\x80x\xE2\x80\xA9", "x"},       // ideographic space, paragraph separator
        {"\xC2\xA0\xC2\x85wide\xC2\xA0", "wide"}, // no-break space, next line
        {"\xE2\x80\x8Bzero\xE2\x80\x8B", "\xE2\x80\x8Bzero\xE2\x80\x8B"}, // zero width space is not space
        {" \xC3 ", "\xC3"}, // ill-formed bytes are never trimmed
        {" \x80", "\x80"},
        {"x\xE2\x80", "x\xE2\x80"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(UnicodeSets::trimmed(input), expected);
    }
    // With isBlank as the predicate only blanks are trimmed, so surrounding newlines survive;
    // trimmedStart and trimmedEnd cut one side only.
    EXPECT_EQ(UnicodeSets::trimmed("\t a \t", &UnicodeSets::isBlank), "a");
    EXPECT_EQ(UnicodeSets::trimmed("\na\n", &UnicodeSets::isBlank), "\na\n");
    EXPECT_EQ(UnicodeSets::trimmedStart("  a  ", &UnicodeSets::isBlank), "a  ");
    EXPECT_EQ(UnicodeSets::trimmedEnd("  a  ", &UnicodeSets::isBlank), "  a");
}

TEST(UnicodeSets, AllOf) {
    // An empty string counts as all blank, since there is nothing to fail the test; a single
    // newline is enough to make allOf false.
    EXPECT_TRUE(UnicodeSets::allOf("", &UnicodeSets::isBlank));
    EXPECT_TRUE(UnicodeSets::allOf(" \t\xE3\x80\x80", &UnicodeSets::isBlank));
    EXPECT_FALSE(UnicodeSets::allOf(" \n", &UnicodeSets::isBlank));
}

} // namespace
} // namespace postlark

// CollapsedWhitespaceTest.cpp - white-space runs made single spaces, against the expression they stand in
// for.
#include "text/CollapsedWhitespace.hpp"

#include "text/ICURegex.hpp"
#include "text/UnicodeSets.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace postlark {
namespace {

// One table row: a test name, an input and the single-spaced text it must become.
struct CollapseCase {
    const char* name;
    std::string text;
    std::string collapsed;
};

// Prints only the name, so a failing row shows a readable label instead of raw control characters.
void PrintTo(const CollapseCase& c, std::ostream* os) {
    *os << c.name;
}

class CollapsedWhitespaceCases : public testing::TestWithParam<CollapseCase> {};

TEST_P(CollapsedWhitespaceCases, GivesOneSpacedLine) {
    EXPECT_EQ(collapsedWhitespace(GetParam().text), GetParam().collapsed);
}

// The Unicode and invalid-byte rows fix two requirements. Separators outside ASCII count as white
// space, and bytes that are not valid UTF-8 pass through untouched.
INSTANTIATE_TEST_SUITE_P(
    Texts, CollapsedWhitespaceCases,
    testing::Values(CollapseCase{"Empty", "", ""}, CollapseCase{"SingleWord", "word", "word"},
                    CollapseCase{"ThreeWordsInMixedRuns", "  one\n\ntwo\tthree  ", "one two three"},
                    CollapseCase{"OnlyWhiteSpace", "\n \t\n  ", ""},
                    // No-break space, line separator and ideographic space are all \s.
                    CollapseCase{"UnicodeSeparators", "a\u00A0\u2028b\u3000\r\nc", "a b c"},
                    CollapseCase{"FormFeedAndNextLine", "\fa\u0085b\v", "a b"},
                    // A zero-width space is not white space: it stays.
                    CollapseCase{"ZeroWidthSpaceKept", "a\u200B b", "a\u200B b"},
                    CollapseCase{"InvalidBytesKept", "\xFF  \xFE", "\xFF \xFE"}),
    [](const testing::TestParamInfo<CollapseCase>& info) { return std::string(info.param.name); });

// A property test: for random inputs the function must agree with replacing each "\s+" run by one
// space and then trimming.
TEST(CollapsedWhitespace, MatchesTheExpressionOnRandomInputs) {
    static const ICURegex runs("\\s+");
    // The pieces mix ASCII and Unicode white space with characters that are not white space,
    // including the zero-width space and letters.
    const std::vector<std::string> pieces = {" ",      "\t",     "\n",     "\r",     "\f",
                                             "\v",     "\u0085", "\u00A0", "\u2028", "\u2029",
                                             "\u3000", "\u200B", "a",      "\u00E9", "x"};
    // A fixed seed makes every run produce the same 3000 inputs, so a failure can be reproduced.
    std::mt19937 random(9171);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Up to 12 pieces per input, and zero pieces gives the empty input.
    std::uniform_int_distribution<int> length(0, 12);
    for (int n = 0; n < 3000; ++n) {
        std::string input;
        for (int i = length(random); i > 0; --i)
            input += pieces[pick(random)];
        const std::string expected(UnicodeSets::trimmed(runs.replaceAll(input, " ")));
        // ASSERT stops at the first mismatch and prints the input that caused it.
        ASSERT_EQ(collapsedWhitespace(input), expected) << "input: " << input;
    }
}

// In these calls the output is as long as the limit. With limit 3 the three-space run becomes one
// space and the text is not used up. With limit 5 the output is "ab cd", but the trailing run is
// still unread, so `complete` stays false. Only limit 6 reaches the end.
TEST(CollapsedWhitespace, LimitedRunsGiveAPrefixAndSayWhetherTheTextIsUsedUp) {
    bool complete = false;
    EXPECT_EQ(collapsedWhitespaceRuns("ab   cd  ", 3, complete), "ab ");
    EXPECT_FALSE(complete);
    EXPECT_EQ(collapsedWhitespaceRuns("ab   cd  ", 5, complete), "ab cd");
    EXPECT_FALSE(complete);
    // The trailing run is passed over without adding to the output.
    EXPECT_EQ(collapsedWhitespaceRuns("ab   cd  ", 6, complete), "ab cd ");
    EXPECT_TRUE(complete);
}

} // namespace
} // namespace postlark

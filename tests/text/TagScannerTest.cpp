// TagScannerTest.cpp - the tag scanners against the regular expressions they stand in for.
#include "text/TagScanner.hpp"

#include "text/ICURegex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace postlark {
namespace {

struct ScannerCase {
    const char* name;
    const char* pattern;
    std::uint32_t flags;
    std::function<std::string(std::string_view)> scan;
};

void PrintTo(const ScannerCase& c, std::ostream* os) {
    *os << c.name;
}

const ScannerCase scannerCases[] = {
    {"Script", "<script[^>]*>[\\s\\S]*?</script>", UREGEX_CASE_INSENSITIVE,
     [](std::string_view s) { return TagScanner::replaceElements(s, "script", " "); }},
    {"Style", "<style[^>]*>[\\s\\S]*?</style>", UREGEX_CASE_INSENSITIVE,
     [](std::string_view s) { return TagScanner::replaceElements(s, "style", " "); }},
    {"LineBreaks", "<(br|/p|/div|/tr|/h[1-6])[^>]*>", UREGEX_CASE_INSENSITIVE,
     [](std::string_view s) { return TagScanner::replaceLineBreakTags(s, "\n"); }},
    {"Tags", "<[^>]+>", 0, [](std::string_view s) { return TagScanner::replaceTags(s, " "); }},
};

class TagScannerMatchesRegex : public testing::TestWithParam<ScannerCase> {};

// Pieces that make tags likely: single characters of the names in both cases, characters whose
// case folding is ASCII (long s, the st ligature, the Kelvin sign) and whole tag fragments.
const std::vector<std::string> pieces = {
    "<",
    ">",
    "/",
    " ",
    "\n",
    "-",
    "a",
    "s",
    "t",
    "y",
    "l",
    "e",
    "S",
    "T",
    "Y",
    "L",
    "E",
    "c",
    "r",
    "i",
    "p",
    "I",
    "P",
    "b",
    "B",
    "R",
    "d",
    "v",
    "h",
    "H",
    "1",
    "6",
    "7",
    "\xC5\xBF",
    "\xEF\xAC\x86",
    "\xE2\x84\xAA",
    "\xC3\xA9",
    "<style",
    "</style>",
    "<script",
    "</SCRIPT>",
    "<br",
    "</p",
    "</div",
    "</tr",
    "</h3",
    "</H6",
    "<Style>",
    "</sTyle>",
};

TEST_P(TagScannerMatchesRegex, OnRandomInputs) {
    const ScannerCase& c = GetParam();
    const ICURegex regex(c.pattern, c.flags);
    ASSERT_TRUE(regex.isValid());
    const std::string replacement = c.scan("<br>") == "\n" ? "\n" : " ";
    std::mt19937 random(4242);
    for (int n = 0; n < 4000; ++n) {
        std::string input;
        std::size_t length = random() % 24;
        for (std::size_t i = 0; i < length; ++i)
            input += pieces[random() % pieces.size()];
        ASSERT_EQ(c.scan(input), regex.replaceAll(input, replacement)) << testing::PrintToString(input);
    }
}

TEST_P(TagScannerMatchesRegex, OnChosenInputs) {
    const ScannerCase& c = GetParam();
    const ICURegex regex(c.pattern, c.flags);
    const std::string replacement = c.scan("<br>") == "\n" ? "\n" : " ";
    const char* inputs[] = {
        "",
        "<",
        "<>",
        "<<a>",
        "a<b>c<",
        "<script>x</script><script>y</script>z",
        "<SCRIPT type=x>a<b></ScRiPt>",
        "<script>never closed",
        "<script no gt</script>",
        "<style>a</style b></style>",
        "<\xC5\xBFtyle>x</\xEF\xAC\x86yle>",
        "<\xEF\xAC\x85yle>x</style>",
        "<br/><BR clear=all><br",
        "</h1></h7></H2 x></h>",
        "</P></Div></TR></td>",
        "<p>Hi&nbsp;there</p><script>x()</script>",
        "a\xC3\xA9<\xC3\xA9>b",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        EXPECT_EQ(c.scan(input), regex.replaceAll(input, replacement));
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, TagScannerMatchesRegex, testing::ValuesIn(scannerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TagScanner, HostileInputsComplete) {
    // Inputs on which the regular expressions backtrack quadratically; these only have to finish.
    std::string unclosedTags(2'000'000, '<');
    EXPECT_EQ(TagScanner::replaceTags(unclosedTags, " "), unclosedTags);
    std::string openings;
    for (int i = 0; i < 200'000; ++i)
        openings += "<style>";
    EXPECT_EQ(TagScanner::replaceElements(openings, "style", " "), openings);
    std::string breaks;
    for (int i = 0; i < 200'000; ++i)
        breaks += "<br";
    EXPECT_EQ(TagScanner::replaceLineBreakTags(breaks, "\n"), breaks);
}

} // namespace
} // namespace postlark

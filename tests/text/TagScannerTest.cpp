// TagScannerTest.cpp - the tag scanners against the regular expressions they stand in for.
#include "text/TagScanner.hpp"

#include "text/ICURegex.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace postlark {
namespace {

// One scanner row: the expression and its ICU flags, and a call to the TagScanner function that
// must give what replaceAll gives.
struct ScannerCase {
    const char* name;
    const char* pattern;
    std::uint32_t flags;
    std::function<std::string(std::string_view)> scan;
};

void PrintTo(const ScannerCase& c, std::ostream* os) {
    *os << c.name;
}

// Each lambda fixes the replacement its scanner uses: a space for elements and tags, a line feed
// for break tags.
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
    // Asserting validity stops a bad pattern from passing by comparing against an empty result.
    const ICURegex regex(c.pattern, c.flags);
    ASSERT_TRUE(regex.isValid());
    // The replacement is found by probing the scanner. Only the break scanner turns "<br>" into
    // "\n". The tag scanner turns it into a space, and the element scanners leave it unchanged, so
    // those three get a space.
    const std::string replacement = c.scan("<br>") == "\n" ? "\n" : " ";
    // A fixed seed; inputs run from zero to twenty-three pieces.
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
    // "<script no gt</script>" has no match, because the opening "[^>]*" eats the closing tag's
    // name and leaves no closing tag after it. "<script>never closed" and "a<b>c<" check unclosed
    // input, and the folded-name rows check case-insensitive matching beyond ASCII.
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

// Each input has no match at all. Two million "<" have no ">", the style openings never close, and
// "<br" never reaches a ">". So each must come back unchanged.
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

// The searches, each against the regular expression it stands in for, with the results of both
// written as text: the byte ranges of every match, whether one exists, or how many there are.
struct SearchCase {
    // The name gtest shows, and the pattern and flags the expected result comes from.
    const char* name;
    const char* pattern;
    std::uint32_t flags;
    // The pieces random inputs are built from for this case.
    std::vector<std::string> alphabet;
    // The scanner and the expression both write their result as text, so one string comparison
    // checks ranges, presence or counts alike.
    std::function<std::string(std::string_view)> scan;
    std::function<std::string(const ICURegex&, std::string_view)> search;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes each view as "begin-end " in bytes from the start of subject. The views must point into
// subject for the offsets to mean anything.
std::string rangesOf(std::string_view subject, const std::vector<std::string_view>& views) {
    std::string text;
    for (std::string_view view : views)
        text += std::to_string(view.data() - subject.data()) + "-" +
                std::to_string(view.data() - subject.data() + view.size()) + " ";
    return text;
}

// The same "begin-end " format built from the whole match, so both sides compare as plain strings.
std::string rangesOf(const std::vector<RegexMatch>& matches) {
    std::string text;
    for (const RegexMatch& match : matches)
        text += std::to_string(match.whole.begin) + "-" + std::to_string(match.whole.end) + " ";
    return text;
}

std::string allMatches(const ICURegex& regex, std::string_view subject) {
    return rangesOf(regex.findAll(subject));
}

// White space that \s takes (no-break space, line separator, vertical tab, next line), the long s
// (which folds to "s") and the dotted capital I (which folds to "i" plus a combining dot).
const std::vector<std::string> unusualCharacters = {"\xC2\xA0", "\xE2\x80\xA8", "\x0B",
                                                    "\xC2\x85", "\xC5\xBF",     "\xC4\xB0"};

// Each of `letters` alone, the `pieces`, and the characters every pattern cares about.
std::vector<std::string> alphabet(std::string_view letters, std::vector<std::string> pieces) {
    // The caller's pieces come by value and are extended in the copy: each letter alone, then the
    // punctuation tags and attributes need, then the unusual white space and folding characters.
    for (char letter : letters)
        pieces.emplace_back(1, letter);
    for (const char* piece : {"<", ">", "=", "\"", "'", " ", "\n", "/"})
        pieces.emplace_back(piece);
    pieces.insert(pieces.end(), unusualCharacters.begin(), unusualCharacters.end());
    return pieces;
}

// The viewport search gives only a yes or no, so the regex side reduces to "found" or "". Start
// tags compare only the number of matches.
const SearchCase searchCases[] = {
    {"Images", "<img[^>]*>", UREGEX_CASE_INSENSITIVE, alphabet("imgIMG", {"<img", "<IMG", "src"}),
     [](std::string_view s) { return rangesOf(s, TagScanner::findTags(s, "img")); }, allMatches},
    {"Anchors", "<a[^>]*>", UREGEX_CASE_INSENSITIVE, alphabet("aAb", {"<a", "href"}),
     [](std::string_view s) { return rangesOf(s, TagScanner::findTags(s, "a")); }, allMatches},
    {"Viewport", "<meta[^>]*name\\s*=\\s*\"viewport\"", UREGEX_CASE_INSENSITIVE,
     alphabet("mEtAnNevIwpOrT", {"<meta", "<META", "name", "NaMe", "<meta name", "=\"viewport\"",
                                 "\"VIEWPORT\"", "viewport", "=\"viewport", "\"viewportal"}),
     [](std::string_view s) { return std::string(TagScanner::containsViewportMeta(s) ? "found" : ""); },
     [](const ICURegex& regex, std::string_view s) {
         return std::string(regex.firstMatch(s) ? "found" : "");
     }},
    {"StartTags", "<[a-zA-Z][a-zA-Z0-9]*(\\s[^>]*)?>", 0, alphabet("aZb1-", {"<br", "<p", "<h1", "\xC3\xA9"}),
     [](std::string_view s) { return std::to_string(TagScanner::countStartTags(s)); },
     [](const ICURegex& regex, std::string_view s) { return std::to_string(regex.findAll(s).size()); }},
};

class TagSearchMatchesRegex : public testing::TestWithParam<SearchCase> {};

TEST_P(TagSearchMatchesRegex, OnRandomInputs) {
    const SearchCase& c = GetParam();
    const ICURegex regex(c.pattern, c.flags);
    ASSERT_TRUE(regex.isValid());
    // A fixed seed; each input has zero to nineteen pieces.
    std::mt19937 random(1515);
    for (int n = 0; n < 6000; ++n) {
        std::string input;
        std::size_t length = random() % 20;
        for (std::size_t i = 0; i < length; ++i)
            input += c.alphabet[random() % c.alphabet.size()];
        ASSERT_EQ(c.scan(input), c.search(regex, input)) << testing::PrintToString(input);
    }
}

TEST_P(TagSearchMatchesRegex, OnChosenInputs) {
    const SearchCase& c = GetParam();
    const ICURegex regex(c.pattern, c.flags);
    // The meta rows test the viewport search at its edges. "[^>]*" cannot cross ">", single quotes
    // do not match, and the closing quote must follow "viewport" at once, which rules out
    // "viewportX", "viewportal" and an unclosed value.
    const char* inputs[] = {
        "",
        "<img src=x><IMG\nalt=''>",
        "<img <img x>",
        "<a href=x><abbr title=y></a>",
        "<img no end",
        "<meta charset=utf-8><meta name=\"viewport\">",
        "<meta content=x NAME = \"Viewport\"",
        "<meta> name=\"viewport\"",
        "<meta name='viewport'>",
        "<meta name=\"viewportX\">",
        "<meta name=\"viewportal\" content=\"x\">",
        "<meta name=\"viewport",
        "<meta name=\xC2\xA0\"viewport\">",
        "<br/><br /><p>x</p><!-- c --><!DOCTYPE html>",
        "<a\xE2\x80\xA8x><b\xC2\xA0>",
        "<h1\xC5\xBF><td>",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        EXPECT_EQ(c.scan(input), c.search(regex, input));
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, TagSearchMatchesRegex, testing::ValuesIn(searchCases),
                         [](const auto& info) { return std::string(info.param.name); });

using testing_support::repeatedTo;

TEST(TagScanner, HostileSearchesComplete) {
    // Seven megabytes on which the expressions backtrack quadratically (hours in ICU).
    constexpr std::size_t size = 7 << 20;
    // No input in this group holds a ">", so nothing can be found or counted.
    EXPECT_TRUE(TagScanner::findTags(repeatedTo("<img ", size), "img").empty());
    EXPECT_TRUE(TagScanner::findTags(repeatedTo("<A\n", size), "a").empty());
    EXPECT_FALSE(TagScanner::containsViewportMeta(repeatedTo("<meta name = 'x' ", size)));
    EXPECT_EQ(TagScanner::countStartTags(repeatedTo("<p ", size)), 0u);

    std::string anchors = repeatedTo("<a>", size);
    // Each three bytes "<a>" make one tag, so both counts are the size divided by three.
    EXPECT_EQ(TagScanner::findTags(anchors, "a").size(), anchors.size() / 3);
    EXPECT_EQ(TagScanner::countStartTags(anchors), anchors.size() / 3);
    // The only match sits at the very end, after seven megabytes of an open meta tag, and the
    // search must still reach it.
    std::string viewport = repeatedTo("<meta a=b ", size) + "name=\"viewport\">";
    EXPECT_TRUE(TagScanner::containsViewportMeta(viewport));
}

} // namespace
} // namespace postlark

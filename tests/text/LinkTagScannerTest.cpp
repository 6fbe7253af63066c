// LinkTagScannerTest.cpp - the link attribute scanners against the regular expressions they stand in for.
#include "text/LinkTagScanner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <sstream>

namespace postlark {
namespace {

constexpr std::uint32_t kFlags = UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL;

struct ScannerCase {
    const char* name;
    std::string_view pattern;
    std::function<std::vector<RegexMatch>(std::string_view)> scan;
};

void PrintTo(const ScannerCase& c, std::ostream* os) {
    *os << c.name;
}

const ScannerCase scannerCases[] = {
    {"Anchors", LinkTagScanner::anchorPattern, &LinkTagScanner::anchors},
    {"Images", LinkTagScanner::imagePattern, &LinkTagScanner::images},
};

// Matches as comparable text: the whole range and each group's range, "-" for a group that did not
// take part.
std::string describe(const std::vector<RegexMatch>& matches) {
    std::ostringstream out;
    for (const RegexMatch& match : matches) {
        out << "[" << match.whole.begin << "," << match.whole.end << ")";
        for (const auto& group : match.groups) {
            if (group)
                out << " " << group->begin << "-" << group->end;
            else
                out << " -";
        }
        out << "\n";
    }
    return out.str();
}

class LinkTagScannerMatchesRegex : public testing::TestWithParam<ScannerCase> {};

// Short strings shaped like tags: each slot of a tag takes one of its variants (well-formed,
// missing, broken), and now and then a stray piece instead. The variants include characters that
// fold to ASCII letters (long s), a combining mark and a format character after a name, a
// non-breaking space (White_Space, not ASCII) and quotes and ">" inside values.
const std::vector<std::vector<std::string>> slots = {
    {"", "", "x", "<", ">", "'", "\""},
    {"<a", "<A", "<img", "<IMG", "<a-x", "<abbr", "<a\xCC\x81", "<a\xE2\x80\x8B", "<im", "<"},
    {" ", " ", "\n", "", "\xC2\xA0", " title=\"a>b\" ", " '", " \"", " href ", "x", " src=\"", "<a "},
    {"href", "HREF", "src", "\xC5\xBFrc", "SRC", "hre", "href=\"u\" href", ""},
    {"", "", " ", "\n"},
    {"=", "=", "=", "", "=="},
    {"", "", " ", "\n\t"},
    {"\"u\"", "'u'", "u", "\"u", "'u", "\"u>v\"", "'u>v'", "\"\"", "''", "", ">", "\"a'b\"", "'a\"b'",
     "'a b"},
    {"", "", " ", " x", "'", "\"", "/"},
    {">", ">", ">", "", ">>"},
    {"t", "", "<b>t</b>", "<a href=v>w", "\n", "</a", "'"},
    {"</a>", "</a>", "</A >", "</a\n>", "</a", "</abbr>", "", "</a></a>", "</a\xC2\xA0>"},
};
const std::vector<std::string> strays = {"<", ">", "\"", "'", " ", "\n", "=", "</a>", "<a ", "x"};

std::string generatedInput(std::mt19937& random) {
    std::string input;
    const std::size_t tags = 1 + random() % 3;
    for (std::size_t t = 0; t < tags; ++t) {
        for (const auto& variants : slots) {
            if (random() % 10 == 0)
                input += strays[random() % strays.size()];
            else
                input += variants[random() % variants.size()];
        }
    }
    return input;
}

TEST_P(LinkTagScannerMatchesRegex, OnGeneratedInputs) {
    const ScannerCase& c = GetParam();
    const ICURegex regex(c.pattern, kFlags);
    ASSERT_TRUE(regex.isValid());
    std::mt19937 random(2024);
    std::size_t matched = 0;
    for (int n = 0; n < 40000; ++n) {
        const std::string input = generatedInput(random);
        const std::vector<RegexMatch> expected = regex.findAll(input);
        ASSERT_EQ(describe(c.scan(input)), describe(expected)) << testing::PrintToString(input);
        matched += expected.size();
    }
    EXPECT_GT(matched, 2000u) << "the generated inputs must exercise matches, not only misses";
}

TEST_P(LinkTagScannerMatchesRegex, OnChosenInputs) {
    const ScannerCase& c = GetParam();
    const ICURegex regex(c.pattern, kFlags);
    const char* inputs[] = {
        "",
        "<a href=\"https://x\">go</a>",
        "<A HREF='https://x'>go</A >",
        "<a href=https://x>go</a\n>",
        "<a-x href=\"u\">t</a>",
        "<abbr href=\"u\">t</a>",
        "<a title=\"a>b\" href=\"u\">t</a>",
        "<a href=\"u>v\nw\">t</a>",
        "<a href='abc>t</a>",
        "<a href='abc>t</a> it's",
        "<a href=\"\">empty</a>",
        "<a href=\"u\"><a href=\"v\">nested</a></a>",
        "<a href=\"u\">never closed",
        "<a href href=\"u\">second</a>",
        "<a\thref\n=\n'u'>t</a><a href=x>y</a>",
        "<img src=\"a.png\"><img SRC='b.png'><img \xC5\xBFrc=c.png>",
        "<img src='abc>",
        "<img src=\"unclosed",
        "<img src= >",
        "<img\xCC\x81 src=x>",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        EXPECT_EQ(describe(c.scan(input)), describe(regex.findAll(input)));
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, LinkTagScannerMatchesRegex, testing::ValuesIn(scannerCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark

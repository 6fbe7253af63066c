// GraphemesTest.cpp - extended grapheme cluster counting and cutting.
#include "text/Graphemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace postlark {
namespace {

// One table row: a test name, a UTF-8 text and its expected number of extended grapheme clusters.
struct ClusterCase {
    const char* name;
    std::string text;
    std::size_t count;
};

// Prints only the name, since most texts are raw multi-byte sequences.
void PrintTo(const ClusterCase& c, std::ostream* os) {
    *os << c.name;
}

class GraphemeCount : public testing::TestWithParam<ClusterCase> {};

TEST_P(GraphemeCount, CountsUserPerceivedCharacters) {
    EXPECT_EQ(Graphemes::count(GetParam().text), GetParam().count);
}

// "a\r\nb" counts 3 because CR LF forms one cluster. In OddRegionalIndicators, three indicators
// give one pair plus one lone indicator, which makes 2. Several rows need many code points to make
// one cluster, so the count differs from both byte and code point counts.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphemeCount,
    testing::Values(
        ClusterCase{"Empty", "", 0}, ClusterCase{"ASCII", "abc", 3}, ClusterCase{"CRLFIsOne", "a\r\nb", 3},
        ClusterCase{"ComposedAccent", "caf\xC3\xA9", 4}, ClusterCase{"DecomposedAccent", "cafe\xCC\x81", 4},
        ClusterCase{"StackedCombiningMarks",
                    "a\xCC\x88\xCC\x81\xCC\xA3"
                    "b",
                    2},
        ClusterCase{"FamilyZWJSequence",
                    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2"
                    "\x80\x8D\xF0\x9F\x91\xA6",
                    1},
        ClusterCase{"TwoFlags", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},
        ClusterCase{"OddRegionalIndicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", 2},
        ClusterCase{"SkinToneModifier", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
        ClusterCase{"HangulJamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
        ClusterCase{"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xBF", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// prefix() keeps at most `limit` whole clusters. For the flags it keeps the first pair of regional
// indicators (8 bytes), and for "family + x" it keeps the whole joined sequence.
TEST(Graphemes, PrefixCutsOnlyBetweenClusters) {
    const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // "abc" with limit 10 and the empty text with limit 5 show that a limit past the end returns
    // the whole text.
    const Case cases[] = {
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {flags, 1, "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
        {family + "x", 1, family},
        {"e\xCC\x81\xCC\x81z", 1, "e\xCC\x81\xCC\x81"},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text) << " limit " << c.limit);
        EXPECT_EQ(Graphemes::prefix(c.text, c.limit), c.expected);
        // countExceeds must agree with comparing the full count. For "abc", limit 2 gives true and
        // limit 3 gives false.
        EXPECT_EQ(Graphemes::countExceeds(c.text, c.limit), Graphemes::count(c.text) > c.limit);
    }
}

// forEach hands each cluster to the callback as a view into the text. The walk stops as soon as
// the callback returns false.
TEST(Graphemes, ForEachYieldsClustersAndStopsOnRequest) {
    std::vector<std::string> clusters;
    Graphemes::forEach("ae\xCC\x81\r\nz", [&](std::string_view cluster) {
        clusters.emplace_back(cluster);
        return true;
    });
    // Four clusters: "a", an e with its combining mark, the CR LF pair and "z".
    EXPECT_EQ(clusters, (std::vector<std::string>{"a", "e\xCC\x81", "\r\n", "z"}));

    clusters.clear();
    Graphemes::forEach("abcd", [&](std::string_view cluster) {
        clusters.emplace_back(cluster);
        // Returns true after the first cluster and false after the second, so "c" and "d" are
        // never visited.
        return clusters.size() < 2;
    });
    EXPECT_EQ(clusters, (std::vector<std::string>{"a", "b"}));
}

// Calls count() from inside a forEach callback. The outer walk must still visit all 3 clusters of
// "xyz".
TEST(Graphemes, WalkInsideAWalkDoesNotDisturbTheOuterOne) {
    std::vector<std::size_t> innerCounts;
    std::size_t outer = 0;
    Graphemes::forEach("xyz", [&](std::string_view) {
        ++outer;
        innerCounts.push_back(Graphemes::count("e\xCC\x81"
                                               "ab"));
        return true;
    });
    EXPECT_EQ(outer, 3u);
    // The inner text is e plus a combining mark, then "ab": 3 clusters on each of the three calls.
    EXPECT_EQ(innerCounts, (std::vector<std::size_t>{3, 3, 3}));
}

} // namespace
} // namespace postlark

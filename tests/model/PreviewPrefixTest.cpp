// PreviewPrefixTest.cpp - a preview cut from the start of a long text equals one cut from the whole text.
#include "model/EmailParser.hpp"

#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

/// The preview computed over the whole text: every white-space run collapsed, trimmed, then cut.
std::string wholeTextPreview(std::string_view text, std::size_t limit) {
    // This is the reference implementation. It works on the whole text in one pass, and
    // makePreview must match it however it bounds its work.
    std::string collapsed;
    std::size_t pos = 0;
    bool inRun = false;
    while (pos < text.size()) {
        std::size_t start = pos;
        // UTF8::decode moves pos past what it reads. White space is dropped, and any other code
        // point is copied as its original bytes from start to pos.
        if (UnicodeSets::isRegexSpace(UTF8::decode(text, pos))) {
            // Only the first code point of a run emits a space, so " \t\r\n" becomes a single " ".
            if (!inRun)
                collapsed.push_back(' ');
            inRun = true;
        } else {
            inRun = false;
            collapsed.append(text.substr(start, pos - start));
        }
    }
    // The text is trimmed after collapsing, and the cut is then made in grapheme clusters.
    return std::string(Graphemes::prefix(UnicodeSets::trimmed(collapsed), limit));
}

using testing_support::repeatedTimes;

/// Long texts whose clusters and white-space runs are long enough to cross where a prefix ends.
std::string randomText(std::mt19937& random, std::size_t bytes) {
    // Besides short pieces and invalid bytes, this holds very long pieces: 3000 marks, 6000
    // spaces, 901 regional indicators and a letter with 1500 joiners. Any one of them can span the
    // point where a prefix ends.
    static const std::string pieces[] = {"word",
                                         " ",
                                         "  ",
                                         "\t",
                                         "\r\n",
                                         "\xC2\xA0",
                                         "\xE2\x80\xA8",
                                         "\xE3\x80\x80",
                                         "\xC2\x85",
                                         "\xC3\xA9",
                                         "e\xCC\x81",
                                         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", // thumbs up, skin tone
                                         "\xF0\x9F\x87\xAB",
                                         "\xF0\x9F\x87\xB7", // regional indicators
                                         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", // ZWJ sequence
                                         "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", // Devanagari conjunct
                                         "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", // Hangul jamo
                                         "\xFF",
                                         "\xE2\x82",
                                         "\xED\xA0\x80", // invalid bytes
                                         repeatedTimes("\xCC\x81", 3000),
                                         repeatedTimes(" ", 6000),
                                         repeatedTimes("\xF0\x9F\x87\xAB", 901),
                                         "a" + repeatedTimes("\xE2\x80\x8D", 1500)};
    std::string text;
    // Whole pieces are appended until the size is reached, so a text can overshoot the target by
    // up to one piece.
    while (text.size() < bytes)
        text += pieces[random() % std::size(pieces)];
    return text;
}

TEST(PreviewPrefix, EqualsThePreviewOfTheWholeTextOnRandomLongTexts) {
    std::mt19937 random(20261212);
    // A limit of 0 must give an empty preview. A limit of 1500 is longer than some previews.
    const std::size_t limits[] = {0, 1, 200, 1500};
    for (int n = 0; n < 60; ++n) {
        // Target sizes run from 2000 to 41,999 bytes.
        std::string text = randomText(random, 2000 + random() % 40000);
        for (std::size_t limit : limits)
            ASSERT_EQ(EmailParser::makePreview(text, limit), wholeTextPreview(text, limit))
                << "text " << n << ", limit " << limit;
    }
}

TEST(PreviewPrefix, ClustersAndRunsAtThePrefixEdge) {
    struct Row {
        const char* name;
        std::string text;
    };
    // Each row puts a long white-space run or an overlong cluster where a prefix could end, at the
    // start, the end or across the text.
    const Row rows[] = {
        {"leading white space longer than a prefix", repeatedTimes(" \t\r\n", 5000) + "start of text"},
        {"trailing white space after a long text",
         repeatedTimes("ab ", 3000) + repeatedTimes("\xC2\xA0", 5000)},
        {"one cluster longer than a prefix", "x" + repeatedTimes("\xCC\x81", 20000) + " y"},
        {"clusters across the first prefix end",
         repeatedTimes("a", 4090) + repeatedTimes("\xCC\x81", 40) + " tail"},
        {"flags across the first prefix end", repeatedTimes("\xF0\x9F\x87\xAB", 1025) + " tail"},
        {"only white space", repeatedTimes(" \xE3\x80\x80", 9000)},
        {"few characters, much white space", "a" + repeatedTimes(" ", 100000) + "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With 5000, the limit exceeds the number of characters in most rows. For example, the
        // last row gives "a b" at every limit of 3 or more.
        for (std::size_t limit : {1, 200, 5000})
            EXPECT_EQ(EmailParser::makePreview(row.text, limit), wholeTextPreview(row.text, limit));
    }
}

} // namespace
} // namespace postlark

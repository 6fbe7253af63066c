// SubstringSearchTest.cpp - the term search against memmem, the search it must equal.
#include "text/SubstringSearch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace postlark {
namespace {

bool memmemHolds(std::string_view text, std::string_view term) {
    return ::memmem(text.data(), text.size(), term.data(), term.size()) != nullptr;
}

TEST(SubstringSearch, EdgeCasesGiveWhatMemmemGives) {
    struct Row {
        std::string_view text;
        std::string_view term;
    } rows[] = {
        {"", ""},
        {"abc", ""},
        {"", "a"},
        {"ab", "abc"},
        {"abc", "abc"},
        {"xabc", "abc"},
        {"abcx", "abc"},
        {"zebra", "z"},
        {"zebra", "q"},
        {"the quick fox", "quick"},
        {"the quick fox", "quack"},
        {"aaaaaaaaaaaaaaaab", "aaab"},
        {"qqqqqqqqqqqqqqqqqqqqqqqqqq", "qqqqqqx"}, // every anchor a near miss: falls back to memmem
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqx", "qqqqqqx"},
        {std::string_view("a\0b\0c", 5), std::string_view("\0c", 2)},
        {"caf\xC3\xA9 au lait", "\xC3\xA9 a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + std::string(row.term));
        EXPECT_EQ(SubstringSearch::contains(row.text, row.term), memmemHolds(row.text, row.term));
    }
}

TEST(SubstringSearch, RandomTextsOfFewLettersGiveWhatMemmemGives) {
    // Few distinct bytes make near misses common, so the anchor, the comparisons and the fallback
    // to memmem are all reached.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        const std::string_view alphabet = round % 2 ? "ab" : "zqe ";
        auto make = [&](std::size_t length) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text.push_back(alphabet[random() % alphabet.size()]);
            return text;
        };
        const std::string text = make(random() % 300);
        std::string term = make(1 + random() % 12);
        if (round % 3 == 0 && text.size() > term.size())
            term = text.substr(random() % (text.size() - term.size()), term.size());
        ASSERT_EQ(SubstringSearch::contains(text, term), memmemHolds(text, term)) << text << " / " << term;
    }
}

} // namespace
} // namespace postlark

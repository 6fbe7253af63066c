// MessageSnippetTest.cpp - the listing snippet: which body it comes from, collapsing and the cut.
#include "store/MessageSnippet.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace postlark {
namespace {

using testing_support::repeatedTimes;

// A body that is set wins even when empty. The priority is plainTextBody, then textBody, then
// bodyPreview: an empty textBody hides "preview".
TEST(MessageSnippetTest, SourceIsTheFirstPresentBodyEvenWhenEmpty) {
    EmailMessage message;
    EXPECT_EQ(MessageSnippet::sourceOf(message), "");
    message.bodyPreview = "preview";
    EXPECT_EQ(MessageSnippet::sourceOf(message), "preview");
    message.textBody = "";
    EXPECT_EQ(MessageSnippet::sourceOf(message), "");
    message.plainTextBody = "plain";
    EXPECT_EQ(MessageSnippet::sourceOf(message), "plain");
}

// Every whitespace run, including U+2003 and U+0085, becomes one space, and the ends are trimmed.
// Length counts grapheme clusters: up to 200 are kept whole, and longer text is cut to 200 plus
// "...". In SpaceIsThe200thCharacter, the collapsed space is the 200th character, so it stays
// before "...".
TEST(MessageSnippetTest, CollapsesTrimsAndCutsAfter200Characters) {
    const std::string accented = "e\xCC\x81"; // e + combining acute
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // ZWJ
    // One "a" followed by 700 two-byte combining marks forms a single 1401-byte character.
    const std::string longCluster = "a" + repeatedTimes("\xCC\x81", 700); // one character of 1,401 bytes
    struct Row {
        std::string name;
        std::string text;
        std::string expected;
    };
    for (const Row& row : std::vector<Row>{
             {"Empty", "", ""},
             {"WhiteSpaceOnly", " \r\n\t\xE2\x80\x83 ", ""},
             {"CollapsesEveryRegexSpace", "\n a \r\n\t b\xE2\x80\x83\xC2\x85 c  ", "a b c"},
             {"Exactly200WithCombiningMarks", repeatedTimes(accented, 200), repeatedTimes(accented, 200)},
             {"201WithCombiningMarks", repeatedTimes(accented, 201), repeatedTimes(accented, 200) + "..."},
             {"201Emoji", repeatedTimes(family, 201), repeatedTimes(family, 200) + "..."},
             {"200AfterCollapsing", "  " + repeatedTimes("x", 99) + " \n\n " + repeatedTimes("y", 100) + "\n",
              repeatedTimes("x", 99) + " " + repeatedTimes("y", 100)},
             {"SpaceIsThe200thCharacter", repeatedTimes("x", 199) + "   y", repeatedTimes("x", 199) + " ..."},
             {"CharactersLongerThanTheCheckStep", repeatedTimes(longCluster, 250),
              repeatedTimes(longCluster, 200) + "..."},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageSnippet::of(row.text), row.expected);
    }
}

// "word \r\n" collapses to the five characters "word ", so forty copies make the 200 characters
// kept.
TEST(MessageSnippetTest, LargeBodyGivesTheFirst200Characters) {
    std::string body = repeatedTimes("word \r\n", 2'000'000);
    EXPECT_EQ(MessageSnippet::of(body), repeatedTimes("word ", 40) + "...");
}

} // namespace
} // namespace postlark

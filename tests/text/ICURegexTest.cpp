// ICURegexTest.cpp - compiled ICU patterns over UTF-8 subjects.
#include "text/ICURegex.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace postlark {
namespace {

// Offsets are byte offsets into the UTF-8 subject. The first match is 9 bytes long (two 2-byte
// letters among them), and a space follows at 9, so the second match begins at 10.
TEST(ICURegex, FindAllReportsByteOffsetsAndGroups) {
    static const ICURegex pattern("(\\p{L}+)=([0-9]+)?;");
    const std::string subject = "\xC3\xA9t\xC3\xA9=12; caf\xC3\xA9=; x=3;";
    auto matches = pattern.findAll(subject);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].text(subject), "\xC3\xA9t\xC3\xA9=12;");
    EXPECT_EQ(*matches[0].group(subject, 1), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(*matches[0].group(subject, 2), "12");
    EXPECT_EQ(matches[1].whole.begin, 10u);
    EXPECT_EQ(*matches[1].group(subject, 1), "caf\xC3\xA9");
    // group() gives nullopt both for a group that did not take part and for an index past the last
    // group. Index 0 is the whole match.
    EXPECT_FALSE(matches[1].group(subject, 2)) << "a group that did not take part";
    EXPECT_EQ(*matches[2].group(subject, 0), "x=3;");
    EXPECT_FALSE(matches[2].group(subject, 3)) << "no such group";
}

// "x*" on "axxb" gives an empty match at 0, "xx" at 1..3, an empty match at 3 and one at 4. That
// is four matches, and each puts one "-" into "-a--b-".
TEST(ICURegex, EmptyMatchesAdvance) {
    static const ICURegex pattern("x*");
    auto matches = pattern.findAll("axxb");
    ASSERT_EQ(matches.size(), 4u);
    EXPECT_EQ(matches[1].whole.begin, 1u);
    EXPECT_EQ(matches[1].whole.end, 3u);
    EXPECT_EQ(pattern.replaceAll("axxb", "-"), "-a--b-");
}

TEST(ICURegex, ReplaceAllTakesTheReplacementLiterallyOrFromACallback) {
    static const ICURegex digits("([0-9]+)");
    // "$1" and the backslash are copied as written, with no group reference or escape processing.
    EXPECT_EQ(digits.replaceAll("a1b22c", "$1\\"), "a$1\\b$1\\c");
    // The callback receives each match. Here it returns the match's byte length, so "1" stays "1"
    // and "22" becomes "2".
    EXPECT_EQ(digits.replaceAll(
                  "a1b22c", [](const RegexMatch& m) { return std::to_string(m.whole.end - m.whole.begin); }),
              "a1b2c");
    EXPECT_EQ(digits.replaceAll("", "x"), "");
    EXPECT_EQ(digits.replaceAll("none", "x"), "none");
}

// The flag is passed at construction, so the one compiled pattern matches every letter-case mix of
// the tag.
TEST(ICURegex, FlagsFirstMatchAndWholeMatch) {
    static const ICURegex caseless("<br>", UREGEX_CASE_INSENSITIVE);
    EXPECT_EQ(caseless.findAll("<BR><Br><bR>").size(), 3u);
    // The second argument is a start offset. Starting at 1 skips the match at 0 and finds the one
    // at byte 4, and 5 is past the end of a 4-byte subject.
    auto second = caseless.firstMatch("<BR><Br>", 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->whole.begin, 4u);
    EXPECT_FALSE(caseless.firstMatch("<BR>", 5));
    EXPECT_TRUE(caseless.matchesEntirely("<bR>"));
    // matchesEntirely needs the match to cover the whole subject, so a trailing space makes it
    // false.
    EXPECT_FALSE(caseless.matchesEntirely("<bR> "));
}

// A pattern that fails to compile still builds an object. Every query on it acts as if nothing
// matched, and replaceAll returns the subject unchanged.
TEST(ICURegex, InvalidPatternNeverMatches) {
    ICURegex broken("([a-");
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(broken.findAll("[a-").empty());
    EXPECT_FALSE(broken.firstMatch("x"));
    EXPECT_EQ(broken.replaceAll("keep", "x"), "keep");
}

// One static const instance is used by four threads at once. Each thread writes only its own slot
// of `counts`, and join() orders those writes before the checks.
TEST(ICURegex, OneInstanceServesManyThreads) {
    static const ICURegex word("[a-z]+");
    std::string subject;
    for (int i = 0; i < 2000; ++i)
        subject += "word ";
    std::vector<std::size_t> counts(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] { counts[t] = word.findAll(subject).size(); });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t count : counts)
        EXPECT_EQ(count, 2000u);
}

} // namespace
} // namespace postlark

// MessageTagsTest.cpp - tag normalisation, identity and order.
#include "model/MessageTags.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// A tag row; std::nullopt is expected when no allowed character is left.
struct TagCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class NormalizeTag : public testing::TestWithParam<TagCase> {};

TEST_P(NormalizeTag, KeepsAllowedCharactersAndSingleSeparators) {
    const TagCase& c = GetParam();
    auto normalized = MessageTags::normalizeTag(c.input);
    EXPECT_EQ(normalized, c.expected);
    // Feeding the result back in must change nothing.
    if (normalized) {
        EXPECT_EQ(MessageTags::normalizeTag(*normalized), normalized) << "normal form is stable";
    }
}

// Letters, digits and ". _ - @" are kept in their case. Any other run of characters (punctuation,
// whitespace, "/", non-ASCII, a letter with a combining mark) becomes one space between kept
// characters and nothing at either end. The cut to 100 comes before that end trim: 99 'a' + " bbb"
// cuts to 99 'a' and a space, and the space is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeTag,
    testing::Values(TagCase{"Trimmed", "  urgent  ", "urgent"},
                    TagCase{"SlashSeparates", "release/2.0", "release 2.0"},
                    TagCase{"HyphensStay", "foo -- bar", "foo -- bar"}, TagCase{"Punctuation", "Q&A!", "Q A"},
                    TagCase{"LeadingForeignLeavesNoTrace",
                            "\xC3\xBC"
                            "ber",
                            "ber"},
                    TagCase{"ComposedAccent", "na\xC3\xAFve", "na ve"},
                    TagCase{"DecomposedAccent", "nai\xCC\x88ve", "na ve"},
                    TagCase{"CaseKept", "Invoice", "Invoice"},
                    TagCase{"AllowedPunctuation", "a.b_c-d@e", "a.b_c-d@e"},
                    TagCase{"TabsAndLineBreaks", "a\t\r\nb", "a b"},
                    TagCase{"EmojiIsForeign", "hot\xF0\x9F\x94\xA5tag", "hot tag"},
                    TagCase{"Empty", "", std::nullopt}, TagCase{"SpacesOnly", "   ", std::nullopt},
                    TagCase{"ForeignOnly", "\xC3\xA9\xC3\xA8!?", std::nullopt},
                    TagCase{"ExactlyMaxLength", std::string(100, 'a'), std::string(100, 'a')},
                    TagCase{"CutToMaxLength", std::string(150, 'a'), std::string(100, 'a')},
                    TagCase{"CutDropsTrailingSeparator", std::string(99, 'a') + " bbb", std::string(99, 'a')},
                    TagCase{"LongForeignTailIgnored", "tag" + std::string(10000, '!'), "tag"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags equal apart from case keep the first spelling seen: {"b","A","a","B"} gives {"A","b"}. "foo
// bar" and "foo/bar" normalise to "foo bar" and merge, while "foo_bar" stays separate because "_"
// is kept.
TEST(MessageTags, NormalizeTagsDeduplicatesIgnoringCaseAndSorts) {
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"b", "A", "a", "B"}, {"A", "b"}},
        {{"foo bar", "foo  bar", "foo/bar", "foo_bar"}, {"foo bar", "foo_bar"}},
        {{}, {}},
        {{"", "  ", "\xC3\xA9"}, {}},
        {{"Work", "work", "WORK"}, {"Work"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        auto normalized = MessageTags::normalizeTags(c.input);
        EXPECT_EQ(normalized, c.expected);
        EXPECT_EQ(MessageTags::normalizeTags(normalized), normalized) << "idempotent";
    }
}

// Case-insensitive order, with upper case first on exact ties. "a_b" sorts before "ab" because '_'
// (0x5F) is below 'b' (0x62), so the order matches lower-cased bytes; folding to upper case would
// reverse it.
TEST(MessageTags, SortIsCaseInsensitiveWithExactSpellingAsTieBreak) {
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"beta", "alpha", "Alpha"}, {"Alpha", "alpha", "beta"}},
        {{"a-b", "a_b", "ab", "a.b"}, {"a-b", "a.b", "a_b", "ab"}},
        {{"work", "Work", "a b", "a"}, {"a", "a b", "Work", "work"}},
        {{"a@", "a9", "a0", "a "}, {"a ", "a0", "a9", "a@"}},
        // Any text sorts by its composed form, so composed and decomposed spellings sort alike.
        {{"\xC3\xA9z",
          "e\xCC\x81"
          "a",
          "f"},
         {"f",
          "e\xCC\x81"
          "a",
          "\xC3\xA9z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        auto tags = c.input;
        // sortTags reorders the vector in place and returns nothing, so the copy is what is
        // checked.
        MessageTags::sortTags(tags);
        EXPECT_EQ(tags, c.expected);
    }
}

} // namespace
} // namespace postlark

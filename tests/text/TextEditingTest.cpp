// TextEditingTest.cpp - literal replacement, joining and percent-decoding over tables of texts.
#include "text/TextEditing.hpp"
#include "text/PercentEncoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Checks three text helpers against tables of inputs: literal replace-all, joining with a
// separator, and percent-decoding whose bad escapes are either kept as written or make the whole
// result empty (no value). Each row runs under SCOPED_TRACE so a failing expectation names the
// input that caused it.
TEST(TextEditingTest, ReplacingAllIsLiteralAndNeverLooksInsideAReplacement) {
    struct Row {
        std::string text, from, to, expected;
    };
    // The rows trace the rule: "aaa" with "a" to "aa" gives six a's, so the search resumes after
    // each inserted replacement and never finds new matches in it; ".*" matches only as literal
    // characters; an empty pattern leaves the text unchanged; "abab" with "ab" removed leaves
    // nothing.
    for (const Row& row :
         {Row{"a\\b\"c", "\\", "\\\\", "a\\\\b\"c"}, Row{"aaa", "a", "aa", "aaaaaa"},
          Row{"abab", "ab", "", ""}, Row{"no match", "x", "y", "no match"}, Row{"a.*b", ".*", "-", "a-b"},
          Row{"keep", "", "x", "keep"}, Row{"", "a", "b", ""}}) {
        SCOPED_TRACE(row.text + " / " + row.from);
        EXPECT_EQ(TextEditing::replacingAll(row.text, row.from, row.to), row.expected);
    }
}

TEST(TextEditingTest, JoinedPutsTheSeparatorOnlyBetweenParts) {
    EXPECT_EQ(TextEditing::joined({}, ", "), "");
    EXPECT_EQ(TextEditing::joined({"a"}, ", "), "a");
    EXPECT_EQ(TextEditing::joined({"a", "", "c"}, ", "), "a, , c");
}

TEST(PercentEncodingTest, InvalidEscapesKeepOrFailAsAsked) {
    using Invalid = PercentEncoding::InvalidEscape;
    struct Row {
        std::string text;
        std::string kept;
        std::optional<std::string> strict;
    };
    // Under keep, a '%' not followed by two hex digits stays as written, so "%%41" keeps the first
    // '%' and still decodes the next escape to 'A'; under fail any such escape gives no value. Hex
    // digits match in either case, and "%00" yields a real NUL byte.
    for (const Row& row :
         {Row{"a%20b%2Fc%2f", "a b/c/", "a b/c/"}, Row{"100%", "100%", std::nullopt},
          Row{"%4", "%4", std::nullopt}, Row{"%zz%41", "%zzA", std::nullopt}, Row{"%%41", "%A", std::nullopt},
          Row{"%00", std::string(1, '\0'), std::string(1, '\0')}, Row{"%C3%A9", "\xC3\xA9", "\xC3\xA9"},
          Row{"", "", ""}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(PercentEncoding::decoded(row.text, Invalid::keep), row.kept);
        EXPECT_EQ(PercentEncoding::decoded(row.text, Invalid::fail), row.strict);
    }
}

} // namespace
} // namespace postlark

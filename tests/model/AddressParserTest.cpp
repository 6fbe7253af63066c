// AddressParserTest.cpp - address lists: quoting, comments, groups, routes and encoded names.
#include "model/AddressParser.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace postlark {

// Tests AddressParser: parseList over a table of header values, splitList's handling of
// separators, grapheme-aware character checks, firstAddress, and the JSON form of EmailAddress.
// The PrintTo overloads let googletest print an address or a whole table row in failure messages.
// The EmailAddress overload sits in postlark so argument-dependent lookup finds it. The suite's
// name generator turns each row's label into its test name, so labels must be unique and valid
// identifiers.
void PrintTo(const EmailAddress& address, std::ostream* out) {
    *out << "{name: \"" << address.name << "\", address: \"" << address.address << "\"}";
}

namespace {

// One parseList row: the label names the generated test, value is the raw header text, and
// expected is the complete result in order.
struct ListCase {
    const char* label;
    std::string value;
    std::vector<EmailAddress> expected;
};

void PrintTo(const ListCase& row, std::ostream* out) {
    *out << row.label << ": " << row.value;
}

class AddressListTest : public testing::TestWithParam<ListCase> {};

TEST_P(AddressListTest, ParsesList) {
    // The whole vector is compared, so count, order, names and addresses must all match.
    EXPECT_EQ(AddressParser::parseList(GetParam().value), GetParam().expected);
}

// Rows set the rules. A phrase before the brackets wins over a comment. A comment names a bare
// address and keeps nested parentheses. Blank runs and folded line breaks in names become one
// space. Groups give their members in place without the group name. A source route is dropped.
// Blanks between a bare address's parts are removed. Items with no "@", an "@" first or last, or
// empty brackets after a name yield nothing. Addresses and quoted local parts keep their case and
// quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressListTest,
    testing::Values(
        ListCase{"QuotedNameWithComma",
                 "\"Doe, Jane\" <jane@example.com>, bob@example.com, Carl <carl@example.com>",
                 {{"Doe, Jane", "jane@example.com"}, {"", "bob@example.com"}, {"Carl", "carl@example.com"}}},
        ListCase{"EscapesInQuotedName",
                 R"("Jane \"JD\" Doe" <jane@example.com>)",
                 {{"Jane \"JD\" Doe", "jane@example.com"}}},
        ListCase{"CommentGivesName", "bob@example.com (Bob  Smith)", {{"Bob Smith", "bob@example.com"}}},
        ListCase{"NestedCommentKept",
                 "bob@example.com (Bob (the builder))",
                 {{"Bob (the builder)", "bob@example.com"}}},
        ListCase{"PhraseBeatsComment", "Robert (Bob) <bob@example.com>", {{"Robert", "bob@example.com"}}},
        ListCase{"CommentWhenPhraseEmpty", "(Bob) <bob@example.com>", {{"Bob", "bob@example.com"}}},
        ListCase{"EncodedWordsJoined",
                 "=?utf-8?Q?J=C3=BCrgen?= =?utf-8?Q?_M=C3=BCller?= <jm@example.com>",
                 {{"Jürgen Müller", "jm@example.com"}}},
        ListCase{
            "EncodedComment", "jm@example.com (=?utf-8?B?SsO8cmdlbg==?=)", {{"Jürgen", "jm@example.com"}}},
        ListCase{"Group",
                 "Team: ann@example.com, Bob <bob@example.com>;, carl@example.com",
                 {{"", "ann@example.com"}, {"Bob", "bob@example.com"}, {"", "carl@example.com"}}},
        ListCase{"EmptyGroup", "undisclosed-recipients:;", {}},
        ListCase{"SourceRoute",
                 "Ann <@relay1.example,@relay2.example:ann@example.com>",
                 {{"Ann", "ann@example.com"}}},
        ListCase{"BareAddressBlanksRunTogether", "ann @ example . com", {{"", "ann@example.com"}}},
        ListCase{"NoAtSign", "just text, ann@example.com", {{"", "ann@example.com"}}},
        ListCase{"AtSignLast", "ann@", {}}, ListCase{"AtSignFirst", "@example.com", {}},
        ListCase{"UnterminatedQuote", "\"Ann <ann@example.com>", {{"Ann", "ann@example.com"}}},
        ListCase{"EmptyAnglesWithPlausibleBareText", "ann@example.com <>", {{"", "ann@example.com"}}},
        ListCase{"EmptyAnglesAfterName", "Ann <>", {}},
        ListCase{"ColonInsideAngleIsOrdinary", "Ann <ann:x@example.com>", {{"Ann", "ann:x@example.com"}}},
        ListCase{
            "FoldedWhiteSpaceInName", "Ann\r\n  Lee <ann@example.com>", {{"Ann Lee", "ann@example.com"}}},
        ListCase{"AddressKeptAsWritten", "ANN@Example.COM", {{"", "ANN@Example.COM"}}},
        ListCase{"QuotedLocalPart", "\"a b\"@example.com", {{"", "\"a b\"@example.com"}}},
        ListCase{"EmptyValue", "", {}}, ListCase{"OnlySeparators", " , ;, ", {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

TEST(AddressParserTest, SplitListKeepsQuotedAndBracketedSeparators) {
    // Commas inside quotes, comments and angle brackets do not split, and pieces keep their
    // leading blanks untrimmed.
    EXPECT_EQ(AddressParser::splitList(R"("a, \"b\"" <x@y>, (c, d) e@f, g <h,i@j>)"),
              (std::vector<std::string>{R"("a, \"b\"" <x@y>)", " (c, d) e@f", " g <h,i@j>"}));
    // A group's "G:" prefix is dropped and its ";" ends a piece as a comma does.
    EXPECT_EQ(AddressParser::splitList("G: a@b, c@d; e@f"),
              (std::vector<std::string>{" a@b", " c@d", " e@f"}));
    // Blank-only input gives no pieces, not one empty piece.
    EXPECT_TRUE(AddressParser::splitList("  \t ").empty());
}

TEST(AddressParserTest, CharactersAreGraphemeClusters) {
    // An "@" carrying a combining mark is not an at sign, so there is none at all here.
    EXPECT_FALSE(AddressParser::isPlausibleAddress("ann@\xCC\x81"
                                                   "example.com"));
    // A quote mark with a combining mark does not open a quoted string.
    EXPECT_EQ(AddressParser::parseList("\"\xCC\x81 <ann@example.com>, bob@example.com").size(), 2u);
    // A precomposed non-ASCII letter in the local part still counts as plausible.
    EXPECT_TRUE(AddressParser::isPlausibleAddress("j\xC3\xBC@example.com"));
}

TEST(AddressParserTest, FirstAddress) {
    // The first item has no "@" and is passed over, so the first parsed address comes back, not
    // the first item.
    EXPECT_EQ(AddressParser::firstAddress("x, Ann <ann@example.com>, bob@example.com"),
              (EmailAddress{"Ann", "ann@example.com"}));
    // Text holding no plausible address gives an empty optional.
    EXPECT_FALSE(AddressParser::firstAddress("nobody"));
}

TEST(AddressParserTest, JSONFormRequiresBothKeys) {
    nlohmann::json json = EmailAddress{"Ann", "ann@example.com"};
    EXPECT_EQ(json, (nlohmann::json{{"name", "Ann"}, {"address", "ann@example.com"}}));
    EXPECT_EQ(json.get<EmailAddress>(), (EmailAddress{"Ann", "ann@example.com"}));
    // Reading needs both keys, with address a string; a missing key or a number for address
    // throws.
    EXPECT_ANY_THROW((nlohmann::json{{"name", "Ann"}}.get<EmailAddress>()));
    EXPECT_ANY_THROW((nlohmann::json{{"name", "Ann"}, {"address", 3}}.get<EmailAddress>()));
}

} // namespace
} // namespace postlark

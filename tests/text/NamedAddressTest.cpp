// NamedAddressTest.cpp - display name and address split of header values, checked against ICU.
#include "text/NamedAddress.hpp"

#include "text/ICURegex.hpp"
#include "text/UnicodeSets.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

// One row of the split table: the instance name gtest shows, the raw header value, and the
// NamedAddress that NamedAddress::split must give for it.
struct SplitCase {
    const char* name;
    std::string value;
    NamedAddress expected;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a parameter, so a
// failure shows the row's name instead of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

const SplitCase splitCases[] = {
    {"NameAndAddress", "Ann Lee <ann@example.com>", {"Ann Lee", "ann@example.com"}},
    {"NoSpaceBeforeBracket", "Ann<ann@example.com>", {"Ann", "ann@example.com"}},
    {"OnlyBracketedAddressShownWhole", "<ann@example.com>", {std::nullopt, "<ann@example.com>"}},
    {"SpaceThenAddressGivesBareAddress", " <ann@example.com>", {std::nullopt, "ann@example.com"}},
    {"QuotedNameKeepsQuotes", "\"Lee, Ann\" <ann@example.com>", {"\"Lee, Ann\"", "ann@example.com"}},
    {"TwoAddressesSplitAtLast", "Ann <a@x.org>, Bob <b@x.org>", {"Ann <a@x.org>, Bob", "b@x.org"}},
    {"BareAddress", "ann@example.com", {std::nullopt, "ann@example.com"}},
    {"EmptyValue", "", {std::nullopt, ""}},
    {"EmptyBrackets", "Ann <>", {std::nullopt, "Ann <>"}},
    {"TextAfterBracket", "Ann <a@x.org> x", {std::nullopt, "Ann <a@x.org> x"}},
    {"LineBreakInNameShownWhole", "Ann\nLee <a@x.org>", {std::nullopt, "Ann\nLee <a@x.org>"}},
    {"FinalLineFeedAllowed", "Ann <a@x.org>\n", {"Ann", "a@x.org"}},
    {"LineBreakBeforeBracketIsSpace", "Ann\n<a@x.org>", {"Ann", "a@x.org"}},
    {"NameTrimsTabs", "\tAnn\t <a@x.org>", {"Ann", "a@x.org"}},
    {"IllFormedBytesKept", "\xFF <a\xFE>", {"\xFF", "a\xFE"}},
};

class NamedAddressSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(NamedAddressSplit, SplitsAsDisplayed) {
    EXPECT_EQ(NamedAddress::split(GetParam().value), GetParam().expected);
}

// The name lambda turns each row's name into the test's suffix, so the names must stay unique and
// made of letters only.
INSTANTIATE_TEST_SUITE_P(Values, NamedAddressSplit, testing::ValuesIn(splitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference split: the expression that NamedAddress::split must agree with, on every input the
// random test builds.
NamedAddress splitWithRegex(std::string_view value) {
    // Static, so the pattern is compiled once for all 20000 random values.
    static const ICURegex pattern("^(.+?)\\s*<([^>]+)>$");
    const auto match = pattern.firstMatch(value);
    // No match, or a missing group, gives no name and the whole value unchanged as the address.
    if (!match || !match->group(value, 1) || !match->group(value, 2))
        return {std::nullopt, std::string(value)};
    const std::string_view name = UnicodeSets::trimmed(*match->group(value, 1), &UnicodeSets::isBlank);
    std::string address(*match->group(value, 2));
    if (name.empty())
        return {std::nullopt, address};
    return {std::string(name), address};
}

TEST(NamedAddress, MatchesTheRegularExpressionOnRandomValues) {
    // Every character class of the expression: line terminators ("." and "$"), White_Space that is
    // no line terminator, blanks that the name trim takes, and the brackets.
    const std::vector<std::string> pieces = {"a",
                                             "<",
                                             ">",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\r",
                                             "\x0B",
                                             "\x0C",
                                             "\xC2\x85",
                                             "@",
                                             "\"",
                                             "\xC2\xA0",
                                             "\xE2\x80\xA8",
                                             "\xF0\x9F\x98\x80"};
    // A fixed seed makes every run build the same values, so a failure can be reproduced.
    std::mt19937 random(77);
    for (int n = 0; n < 20000; ++n) {
        std::string value;
        // Zero to ten pieces, so the empty value and short values are both common.
        const std::size_t length = random() % 11;
        for (std::size_t i = 0; i < length; ++i)
            value += pieces[random() % pieces.size()];
        ASSERT_EQ(NamedAddress::split(value), splitWithRegex(value)) << testing::PrintToString(value);
    }
}

// Each value has no match: spaces have no bracket, a run of "<" has no ">", and the last value
// ends in "x" after its final ">". So each must come back whole, with no name.
TEST(NamedAddress, HostileValuesEndShownWhole) {
    using testing_support::repeatedTimes;
    for (const std::string& value :
         {repeatedTimes(" ", 40'000), repeatedTimes("<", 40'000), "a" + repeatedTimes(" <", 20'000) + ">x"}) {
        const NamedAddress split = NamedAddress::split(value);
        EXPECT_FALSE(split.name);
        EXPECT_EQ(split.address, value);
    }
}

} // namespace
} // namespace postlark

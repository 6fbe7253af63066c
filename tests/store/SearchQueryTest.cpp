// SearchQueryTest.cpp - the filter-query language: tokenizing, keywords, sizes, dates, normaliser.
#include "store/SearchQuery.hpp"

#include "store/SearchEvaluator.hpp"

#include "RepeatedText.hpp"
#include "ScopedTimeZone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <ostream>

namespace postlark {
namespace {

using Clause = SearchQuery::Clause;
using Predicate = SearchQuery::Predicate;
using Fields = SearchQuery::AddressFields;

// Dates are local wall-clock times: each test runs in a fixed zone and restores the old one.
using testing::ScopedTimeZone;

/// Seconds since 1970 of a UTC wall-clock time (the local time while TZ is UTC).
Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    // Builds the day count from a civil date through std::chrono, so leap years and month lengths
    // come from the library rather than from the test; utc(2024, 2, 29) is valid, and a date like
    // 2023-02-29 is never built here.
    auto days =
        std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    // Hours, minutes and seconds are added as plain int seconds after the day count is scaled; for
    // example utc(2024, 12, 25, 5) lies 5 * 3600 = 18000 seconds after that day's midnight.
    double unix =
        static_cast<double>(days.time_since_epoch().count()) * 86400.0 + hour * 3600 + minute * 60 + second;
    return Date::fromUnix(unix);
}

// The negation flag defaults to false, so table rows only spell it out for '-', '!' or is:unread
// cases.
Clause clause(Predicate predicate, bool negated = false) {
    return Clause{std::move(predicate), negated};
}

// One row of the parse table: its name becomes the generated test name, and includesTrash defaults
// to false so only trash rows set it.
struct ParseCase {
    std::string name;
    std::string input;
    std::vector<Clause> clauses;
    bool includesTrash = false;
};

// Found by googletest through argument-dependent lookup, so a failing row prints its name and
// input instead of a byte dump.
void PrintTo(const ParseCase& row, std::ostream* os) {
    *os << row.name << ": \"" << row.input << "\"";
}

// Renders a query for failure messages: a "[trash] " prefix, then each clause as '!' when negated,
// the kind's integer value and the value, field bits, byte count and instant seconds, so two
// queries that differ in any of these show different text.
std::string describe(const SearchQuery& query) {
    std::string out = query.includesTrash ? "[trash] " : "";
    for (const Clause& c : query.clauses) {
        out += c.isNegated ? "!" : "";
        out += std::to_string(static_cast<int>(c.predicate.kind)) + "(" + c.predicate.value + "," +
               std::to_string(c.predicate.fields.rawValue) + "," + std::to_string(c.predicate.byteCount) +
               "," + std::to_string(c.predicate.instant.unixSeconds()) + ") ";
    }
    return out;
}

// The zone member is constructed before each test and restored when the fixture is destroyed, so
// every parse row reads dates as UTC and utc() gives the expected instants.
class SearchQueryParseTest : public ::testing::TestWithParam<ParseCase> {
protected:
    ScopedTimeZone zone_{"UTC"};
};

// Equality covers clause order, each clause's negation and the trash flag together.
TEST_P(SearchQueryParseTest, ParsesToClauses) {
    const ParseCase& row = GetParam();
    // Builds the expected query from the row's clauses and trash flag in the same order parse must
    // produce them.
    SearchQuery expected{row.clauses, row.includesTrash};
    SearchQuery actual = SearchQuery::parse(row.input);
    EXPECT_EQ(actual, expected) << "got " << describe(actual) << "\nwant " << describe(expected);
}

// The cap for sizes whose digits or unit product overflow a signed 64-bit count; sizes multiply by
// 1024 per unit step, so 2M is 2 * 1024 * 1024 = 2097152 and 1.5kb is 1536.
const std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// The name generator returns each row's name, which googletest requires to be unique and made of
// letters, digits and underscores. The rows show that a later trash term overrides an earlier one
// (in:trash -in:trash leaves the flag false), that mailbox:.Trash both keeps its clause and sets
// the flag, and that a keyword whose value does not parse falls back to plain text for sizes but
// is dropped entirely for dates.
INSTANTIATE_TEST_SUITE_P(
    Terms, SearchQueryParseTest,
    ::testing::Values(
        // Blank input and separator-only terms.
        ParseCase{"Empty", "", {}}, ParseCase{"SpacesOnly", "   \t \n", {}},
        ParseCase{"SeparatorsOnly", "<> (),; \"\"", {}},
        // Plain text.
        ParseCase{"PlainText", "Hello", {clause(Predicate::text("hello"))}},
        ParseCase{"TextJoinedBySeparators", "hello,world", {clause(Predicate::text("hello world"))}},
        ParseCase{"QuotedPhrase", "\"Hello  World\"", {clause(Predicate::text("hello world"))}},
        ParseCase{"ClausesKeepOrder",
                  "hello from:bob is:read",
                  {clause(Predicate::text("hello")), clause(Predicate::address(Fields::from, "bob")),
                   clause(Predicate::read())}},
        ParseCase{"UnknownKeywordIsText", "unknown:Thing", {clause(Predicate::text("unknown:thing"))}},
        ParseCase{"BackslashIsOrdinary", "a\\\"b c\"", {clause(Predicate::text("a\\b c"))}},
        // Address keywords, case-insensitive, values cut from the term as typed.
        ParseCase{"FromLower", "from:Jane", {clause(Predicate::address(Fields::from, "jane"))}},
        ParseCase{"FromUpper", "FROM:Jane", {clause(Predicate::address(Fields::from, "jane"))}},
        ParseCase{
            "FromQuotedValue", "from:\"Jane Doe\"", {clause(Predicate::address(Fields::from, "jane doe"))}},
        ParseCase{"FromQuoteBeforeKeyword",
                  "\"from:Jane Doe\"",
                  {clause(Predicate::address(Fields::from, "jane doe"))}},
        ParseCase{"To", "to:bob", {clause(Predicate::address(Fields::to, "bob"))}},
        ParseCase{"Cc", "cc:bob", {clause(Predicate::address(Fields::cc, "bob"))}},
        ParseCase{"Bcc", "bcc:bob", {clause(Predicate::address(Fields::bcc, "bob"))}},
        ParseCase{"ReplyTo", "Reply-To:bob", {clause(Predicate::address(Fields::replyTo, "bob"))}},
        ParseCase{"Addressed", "addressed:bob", {clause(Predicate::address(Fields::all, "bob"))}},
        ParseCase{"FirstRowWins", "to:from:x", {clause(Predicate::address(Fields::to, "from:x"))}},
        ParseCase{
            "Subject", "subject:\"Re: (urgent), please\"", {clause(Predicate::subject("re: urgent please"))}},
        ParseCase{"UnclosedQuoteRunsToEnd",
                  "subject:\"weekly report",
                  {clause(Predicate::subject("weekly report"))}},
        ParseCase{"MessageID", "message-id:<ABC@x>", {clause(Predicate::messageID("abc@x"))}},
        ParseCase{"Tag", "tag:Order-Flow", {clause(Predicate::tag("order-flow"))}},
        ParseCase{"Mailbox", "mailbox:MyApp", {clause(Predicate::mailbox("myapp"))}},
        // Keywords without a value are dropped.
        ParseCase{"EmptyTag", "tag:", {}}, ParseCase{"EmptyQuotedTag", "tag:\"\"", {}},
        ParseCase{"FromWithSeparatorsOnly", "from:<>", {}},
        ParseCase{"NegatedEmptyTag", "-tag: x", {clause(Predicate::text("x"))}},
        // Negation.
        ParseCase{
            "DashNegates", "-from:noreply", {clause(Predicate::address(Fields::from, "noreply"), true)}},
        ParseCase{
            "BangNegates", "!from:noreply", {clause(Predicate::address(Fields::from, "noreply"), true)}},
        ParseCase{"OnlyOneMarkRemoved", "--x", {clause(Predicate::text("-x"), true)}},
        ParseCase{"LoneDashIsText", "-", {clause(Predicate::text("-"))}},
        ParseCase{"NegatedText", "!report", {clause(Predicate::text("report"), true)}},
        // Flags.
        ParseCase{"IsRead", "is:read", {clause(Predicate::read())}},
        ParseCase{"IsUnread", "is:unread", {clause(Predicate::read(), true)}},
        ParseCase{"NotUnread", "!is:unread", {clause(Predicate::read())}},
        ParseCase{"NotRead", "-is:read", {clause(Predicate::read(), true)}},
        ParseCase{"IsTaggedUpper", "IS:TAGGED", {clause(Predicate::tagged())}},
        ParseCase{"IsReadableIsText", "is:readable", {clause(Predicate::text("is:readable"))}},
        ParseCase{"HasAttachment", "has:attachment", {clause(Predicate::attachment())}},
        ParseCase{"HasAttachments", "has:attachments", {clause(Predicate::attachment())}},
        ParseCase{"HasInlines", "has:inlines", {clause(Predicate::inlineAttachment())}},
        ParseCase{"HasImageIsText", "has:image", {clause(Predicate::text("has:image"))}},
        // Trash.
        ParseCase{"InTrash", "in:trash", {}, true}, ParseCase{"InTrashUpper", "IN:TRASH", {}, true},
        ParseCase{"LaterInTrashWins", "in:trash -in:trash", {}, false},
        ParseCase{"MailboxTrash", "mailbox:.Trash", {clause(Predicate::mailbox(".trash"))}, true},
        ParseCase{
            "NegatedMailboxTrash", "-mailbox:.Trash", {clause(Predicate::mailbox(".trash"), true)}, false},
        // Sizes.
        ParseCase{"LargerMega", "larger:2M", {clause(Predicate::larger(2097152))}},
        ParseCase{"SmallerKilo", "smaller:500K", {clause(Predicate::smaller(512000))}},
        ParseCase{"LargerFraction", "larger:1.5kb", {clause(Predicate::larger(1536))}},
        ParseCase{"QuotedSizeWithSpace", "larger:\"10 k\"", {clause(Predicate::larger(10240))}},
        ParseCase{"ZeroSizeIsText", "larger:0", {clause(Predicate::text("larger:0"))}},
        ParseCase{"DotWithoutDigitsIsText", "larger:5.k", {clause(Predicate::text("larger:5.k"))}},
        ParseCase{"GigaIsText", "larger:3gb", {clause(Predicate::text("larger:3gb"))}},
        ParseCase{"WordIsText", "larger:lots", {clause(Predicate::text("larger:lots"))}},
        ParseCase{
            "HugeSizeIsCapped", "larger:99999999999999999999999", {clause(Predicate::larger(int64Max))}},
        ParseCase{"HugeProductIsCapped", "smaller:9999999999999999m", {clause(Predicate::smaller(int64Max))}},
        // Dates (local time; the zone is UTC here).
        ParseCase{"BeforeDate", "before:2024-12-25", {clause(Predicate::before(utc(2024, 12, 25)))}},
        ParseCase{"MonthFirst", "before:12/25/2024", {clause(Predicate::before(utc(2024, 12, 25)))}},
        ParseCase{
            "RepeatedSeparators", "before:2024//12--25", {clause(Predicate::before(utc(2024, 12, 25)))}},
        ParseCase{
            "AfterDateTime", "after:2024-12-01T09:30", {clause(Predicate::after(utc(2024, 12, 1, 9, 30)))}},
        ParseCase{"TimeWithSpace",
                  "after:\"2024-12-01 09:30:15\"",
                  {clause(Predicate::after(utc(2024, 12, 1, 9, 30, 15)))}},
        ParseCase{"TrailingZIsStillLocal",
                  "after:2024-12-01T09:30Z",
                  {clause(Predicate::after(utc(2024, 12, 1, 9, 30)))}},
        ParseCase{"LeapDay", "before:2024-02-29", {clause(Predicate::before(utc(2024, 2, 29)))}},
        ParseCase{"InvalidDayDropped", "before:2024-02-30", {}},
        ParseCase{"NonLeapDayDropped", "before:2023-02-29", {}},
        ParseCase{"MonthThirteenDropped", "before:2024-13-01", {}},
        ParseCase{"HourTwentyFourDropped", "before:2024-12-25T24:00", {}},
        ParseCase{"WordDateDropped", "after:yesterday", {}},
        ParseCase{"OffsetDropped", "after:2024-12-01T09:30:00+01:00", {}},
        ParseCase{"FractionalSecondsDropped", "after:2024-12-01T09:30:00.5", {}},
        ParseCase{"OnlyZTimeDropped", "after:2024-12-01TZ", {}},
        ParseCase{"TwoDigitYearDropped", "before:12/25/24", {}},
        ParseCase{"HugeNumbersDropped", "before:2024-99999999999999999999-01", {}},
        ParseCase{"EmptyDateDropped", "before:", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Quotes only keep white space inside one term and are themselves removed; they do not escape
// keywords or separators.
TEST(SearchQueryTokenizeTest, QuotesProtectOnlyWhiteSpace) {
    // A quote opening mid-term joins "Jane" and "Doe" into the term that began with from:.
    EXPECT_EQ(SearchQuery::tokenize("from:\"Jane Doe\" x"), (std::vector<std::string>{"from:Jane Doe", "x"}));
    // Spaces inside the quotes at either end are trimmed from the resulting term.
    EXPECT_EQ(SearchQuery::tokenize("\"  padded  \""), (std::vector<std::string>{"padded"}));
    // No-break space and em space split terms just like ASCII space.
    EXPECT_EQ(SearchQuery::tokenize("a\u00A0b\u2003c"), (std::vector<std::string>{"a", "b", "c"}));
    // A newline between quotes stays in the term unchanged.
    EXPECT_EQ(SearchQuery::tokenize("\"line\nbreak\""), (std::vector<std::string>{"line\nbreak"}));
    // An empty quoted pair and a lone unclosed quote both produce no term at all.
    EXPECT_TRUE(SearchQuery::tokenize("\"\" \"").empty());
}

// A nullopt byte count means parseSize rejects the value.
struct SizeCase {
    std::string name;
    std::string value;
    std::optional<std::int64_t> bytes;
};

void PrintTo(const SizeCase& row, std::ostream* os) {
    *os << row.name << ": \"" << row.value << "\"";
}

// No zone fixture: size parsing does not read the local time.
class SearchQuerySizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SearchQuerySizeTest, ReadsByteCount) {
    EXPECT_EQ(SearchQuery::parseSize(GetParam().value), GetParam().bytes);
}

// Rows show that a fraction truncates toward zero (1.9 gives 1, 0.5k gives 512) and that a result
// below one byte is rejected, as with 0.5, 0 and the tiny fraction. Only k and m units are
// accepted, with at most one space before them; only ASCII digits count, a dot needs digits on
// both sides, and overflow caps at int64Max.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SearchQuerySizeTest,
    ::testing::Values(SizeCase{"Bytes", "500", 500}, SizeCase{"Kilo", "1k", 1024},
                      SizeCase{"KiloB", "1KB", 1024}, SizeCase{"Mega", "2M", 2097152},
                      SizeCase{"MegaB", "2mb", 2097152}, SizeCase{"OneSpaceBeforeUnit", "10 k", 10240},
                      SizeCase{"TwoSpacesBeforeUnit", "10  k", {}}, SizeCase{"HalfKilo", "0.5k", 512},
                      SizeCase{"HalfByte", "0.5", {}}, SizeCase{"Zero", "0", {}}, SizeCase{"Empty", "", {}},
                      SizeCase{"LeadingDot", ".5k", {}}, SizeCase{"TrailingDot", "5.", {}},
                      SizeCase{"ByteUnit", "5b", {}}, SizeCase{"Giga", "1g", {}},
                      SizeCase{"Exponent", "1e3", {}}, SizeCase{"ArabicDigits", "\u0661\u0662", {}},
                      SizeCase{"FullWidthDigit", "5\uFF15", {}}, SizeCase{"TruncatesTowardZero", "1.9", 1},
                      SizeCase{"LargestExact", "9223372036854775807", int64Max},
                      SizeCase{"TooManyDigits", std::string(400, '9'), int64Max},
                      SizeCase{"TinyFraction", "0." + std::string(400, '0') + "1m", {}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Runs in a fixed zone five hours behind UTC, so every local wall-clock time maps to the UTC
// instant five hours later.
TEST(SearchQueryDateTest, WallClockIsReadInTheLocalZone) {
    // Five hours behind UTC all year, so the expectations do not depend on daylight saving.
    ScopedTimeZone zone("EST5");
    // Local midnight on 2024-12-25 is 05:00 UTC.
    EXPECT_EQ(SearchQuery::parseDate("2024-12-25"), utc(2024, 12, 25, 5));
    // The trailing Z does not switch to UTC: 10:00 is still read as local time, which is 15:00
    // UTC.
    EXPECT_EQ(SearchQuery::parseDate("2024-12-25T10:00Z"), utc(2024, 12, 25, 15));
    // Surrounding white space is trimmed, and month-day-year order is accepted with dashes too.
    EXPECT_EQ(SearchQuery::parseDate(" 12-25-2024\t"), utc(2024, 12, 25, 5));
}

// The part readers return raw numbers; range checks on days, months and hours happen later in
// parseDate, which is why 2024-02-30 survives here but is dropped in the parse table.
TEST(SearchQueryDateTest, PartsAreReadBeforeTheyAreChecked) {
    using F = SearchQuery::Fields;
    EXPECT_EQ(SearchQuery::parseDatePart("2024-2-30"), (F{2024, 2, 30}));
    EXPECT_EQ(SearchQuery::parseDatePart("12/25/2024"), (F{2024, 12, 25}));
    EXPECT_EQ(SearchQuery::parseDatePart("+2024/12/25"), std::nullopt); // five characters
    // Dots are not date separators, so a day-first dotted date is rejected.
    EXPECT_EQ(SearchQuery::parseDatePart("25.12.2024"), std::nullopt);
    // A date needs all three parts; year and month alone are rejected.
    EXPECT_EQ(SearchQuery::parseDatePart("2024-12"), std::nullopt);
    // A missing or empty time means midnight.
    EXPECT_EQ(SearchQuery::parseTimePart(std::nullopt), (F{0, 0, 0}));
    EXPECT_EQ(SearchQuery::parseTimePart(""), (F{0, 0, 0}));
    EXPECT_EQ(SearchQuery::parseTimePart("9"), (F{9, 0, 0}));
    // Repeated colons collapse and a lowercase trailing z is ignored, leaving 09:30:00.
    EXPECT_EQ(SearchQuery::parseTimePart("09::30z"), (F{9, 30, 0}));
    // A leading minus is read into the hour; the range check comes later.
    EXPECT_EQ(SearchQuery::parseTimePart("-1:00"), (F{-1, 0, 0}));
    // A Z with no numbers before it is not a time.
    EXPECT_EQ(SearchQuery::parseTimePart("Z"), std::nullopt);
    // At most three numbers (hour, minute, second) are read.
    EXPECT_EQ(SearchQuery::parseTimePart("1:2:3:4"), std::nullopt);
    // A zone offset after the time makes the whole time invalid.
    EXPECT_EQ(SearchQuery::parseTimePart("09:30+01"), std::nullopt);
}

// The fields form a bit set: from and cc give raw value 5, and 5 ^ all = 26 shows all covers five
// bits with raw value 31.
TEST(SearchQueryAddressFieldsTest, BehavesAsASet) {
    Fields fields{Fields::from, Fields::cc};
    EXPECT_EQ(fields.rawValue, 5);
    EXPECT_TRUE(fields.contains(Fields::cc));
    EXPECT_FALSE(fields.contains(Fields::to));
    EXPECT_TRUE(fields.isSubset(Fields::all));
    EXPECT_TRUE(Fields::all.isSuperset(fields));
    EXPECT_TRUE(fields.isDisjoint(Fields::to | Fields::bcc));
    EXPECT_EQ((fields ^ Fields::all).rawValue, 26);
    EXPECT_EQ(Fields::all - fields, (Fields{Fields::to, Fields::bcc, Fields::replyTo}));
    // insert returns false when the member is already in the set.
    EXPECT_FALSE(fields.insert(Fields::from));
    EXPECT_TRUE(fields.insert(Fields::to));
    // remove returns only the members that were actually present: to was inserted above and bcc
    // never was.
    EXPECT_EQ(fields.remove(Fields::to | Fields::bcc), Fields::to);
    EXPECT_EQ(fields.remove(Fields::bcc), std::nullopt);
    // update reports cc as already present, returning it rather than nullopt.
    EXPECT_EQ(fields.update(Fields::cc), Fields::cc);
    EXPECT_TRUE(Fields{}.isEmpty());
}

using testing_support::repeatedTimes;

// One row of the normaliser table: input text and the exact expected output.
struct NormalizeCase {
    std::string name;
    std::string input;
    std::string output;
};

void PrintTo(const NormalizeCase& row, std::ostream* os) {
    *os << row.name << ": \"" << row.input << "\"";
}

class NormalizedSearchTextTest : public ::testing::TestWithParam<NormalizeCase> {};

// The normaliser lowercases, drops the separators <>"(),; and collapses any run of white space or
// separators into one space, trimming both ends; the colon in "report:" survives.
TEST_P(NormalizedSearchTextTest, Normalizes) {
    EXPECT_EQ(SearchEvaluator::normalizedSearchText(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizedSearchTextTest,
    ::testing::Values(
        NormalizeCase{"Empty", "", ""}, NormalizeCase{"SeparatorsOnly", " <>\"(),; \r\n", ""},
        NormalizeCase{"Example", "  Weekly Report: (Draft), Issue 2;", "weekly report: draft issue 2"},
        NormalizeCase{"LineBreaks", "a\r\n\r\nb\tc", "a b c"},
        NormalizeCase{"UnicodeWhiteSpace", "a\u00A0b\u2028c\u3000d", "a b c d"},
        NormalizeCase{"ByteOrderMark", "\uFEFFa\uFEFFb", "a b"},
        NormalizeCase{"UnicodeLowerCase", "\u00C4BC \u00DCn\u00EFcode", "\u00E4bc \u00FCn\u00EFcode"},
        NormalizeCase{"MixedLines", "Hello\nW\u00D6RLD\tFoo", "hello w\u00F6rld foo"},
        NormalizeCase{"CombiningMarkStays", "E\u0301t\u00C9", "e\u0301t\u00E9"},
        NormalizeCase{"AsciiLineThenMixedLine", "Ab\r\ncd, E\u0301f\n(GH)", "ab cd e\u0301f gh"},
        NormalizeCase{"SeparatorsBeforeNonASCII", "a\n  \u00C9 ", "a \u00E9"},
        NormalizeCase{"NonASCIILinesAroundAnASCIILine", "\u00C9a\n\u00C9b\r\nCD\n\n\u00C9e",
                      "\u00E9a \u00E9b cd \u00E9e"},
        NormalizeCase{"ManyShortLines", repeatedTimes("Ab\u00C7\n(x)\n", 2000),
                      repeatedTimes("ab\u00E7 x ", 1999) + "ab\u00E7 x"},
        NormalizeCase{"LowerCaseGrowsText", "\u0130\u0130\nABC", "i\u0307i\u0307 abc"},
        // Final sigma needs the whole word as context; lines are handled apart but agree.
        NormalizeCase{"FinalSigma", "\u039F\u0394\u039F\u03A3\n\u039F\u0394\u039F\u03A3 X",
                      "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2 x"},
        NormalizeCase{"IllFormedBytes",
                      "A\xFF"
                      "B",
                      "a\uFFFDb"}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) { return info.param.name; });

// The trash folder name ".Trash" in its normalised, lowercased form, which is the form
// mailbox:.Trash carries in the parse table.
TEST(SearchQueryTrashNameTest, IsTheNormalisedTrashFolder) {
    EXPECT_EQ(SearchQuery::normalizedTrashName(), ".trash");
}

} // namespace
} // namespace postlark

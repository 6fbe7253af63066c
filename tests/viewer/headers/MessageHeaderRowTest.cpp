// MessageHeaderRowTest.cpp - the header's title and address rows for the message header's cases.
#include "viewer/headers/MessageHeaderRow.hpp"

#include "model/EmailParser.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

namespace postlark {

// GoogleTest finds this printer through argument-dependent lookup because it sits in the row
// type's namespace, so a failed comparison lists each row as label, bracketed name and address. A
// row without a name prints "-" in the brackets.
void PrintTo(const MessageHeaderRow& r, std::ostream* os) {
    *os << r.label << " [" << r.name.value_or("-") << "] " << r.address;
}

namespace {

// One table row: the case name, the message's header map, and the rows expected in order. The name
// becomes the generated test's suffix, so it may hold only letters, digits and underscores, and it
// must be unique.
struct HeaderCase {
    const char* name;
    // A std::map keeps its keys in byte order, so every upper-case spelling sorts before its
    // lower-case twin: "From" comes before "from".
    std::map<std::string, std::string> headers;
    std::vector<MessageHeaderRow> rows;
};

// Only the name is printed, so a failing case is named without dumping its header map.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

EmailMessage message(std::map<std::string, std::string> headers) {
    EmailMessage m;
    m.envelopeFrom = "env@x.org";
    m.recipients = {"r1@x.org", "r2@x.org"};
    m.headers = std::move(headers);
    return m;
}

// Labels come out lower-case with a colon whatever the key's case. From and To rows appear in
// every case, while an empty Cc is dropped and an empty To is kept. The order is from, to,
// reply-to, cc, bcc, as RowOrderFixed shows with keys given in the reverse order.
const HeaderCase headerCases[] = {
    {"EnvelopeFallbacks",
     {},
     {{"from:", std::nullopt, "env@x.org"}, {"to:", std::nullopt, "r1@x.org, r2@x.org"}}},
    {"NamesInAnyCase",
     {{"from", "Ann <a@x.org>"}, {"TO", "b@x.org"}, {"CC", "Cy <c@x.org>"}},
     {{"from:", "Ann", "a@x.org"}, {"to:", std::nullopt, "b@x.org"}, {"cc:", "Cy", "c@x.org"}}},
    // A From of only blanks names nobody, as a missing one does; an empty To is shown empty.
    {"EmptyFromShowsTheEnvelopeEmptyToStaysEmpty",
     {{"From", ""}, {"To", ""}},
     {{"from:", std::nullopt, "env@x.org"}, {"to:", std::nullopt, ""}}},
    {"BlankFromShowsTheEnvelope",
     {{"From", " \t\u00a0 "}},
     {{"from:", std::nullopt, "env@x.org"}, {"to:", std::nullopt, "r1@x.org, r2@x.org"}}},
    {"EmptyCcLeftOut",
     {{"Cc", ""}, {"Bcc", "d@x.org"}},
     {{"from:", std::nullopt, "env@x.org"},
      {"to:", std::nullopt, "r1@x.org, r2@x.org"},
      {"bcc:", std::nullopt, "d@x.org"}}},
    {"RowOrderFixed",
     {{"Bcc", "e@x"}, {"Cc", "d@x"}, {"Reply-To", "c@x"}, {"To", "b@x"}, {"From", "a@x"}},
     {{"from:", std::nullopt, "a@x"},
      {"to:", std::nullopt, "b@x"},
      {"reply-to:", std::nullopt, "c@x"},
      {"cc:", std::nullopt, "d@x"},
      {"bcc:", std::nullopt, "e@x"}}},
    // The map orders "From" before "from": the first in key order wins.
    {"TwoSpellingsFirstKeyWins",
     {{"from", "second@x"}, {"From", "first@x"}},
     {{"from:", std::nullopt, "first@x"}, {"to:", std::nullopt, "r1@x.org, r2@x.org"}}},
};

class MessageHeaderRows : public testing::TestWithParam<HeaderCase> {};

TEST_P(MessageHeaderRows, ListsTheRows) {
    // The whole vector is compared, so a missing row, an extra row or a different order each
    // fails.
    EXPECT_EQ(MessageHeaderRow::rows(message(GetParam().headers)), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageHeaderRows, testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageHeaderRow, TitleStandsInOnlyForAnEmptySubject) {
    EmailMessage m;
    EXPECT_EQ(MessageHeaderRow::title(m), "(No Subject)");
    m.subject = "  ";
    EXPECT_EQ(MessageHeaderRow::title(m), "  ");
}

TEST(MessageHeaderRow, HostileValuesEndAndShowWhole) {
    // Each 40,000-character value checks that building the rows finishes. The To value is checked
    // to come back whole, with nothing cut.
    const std::string spaces = testing_support::repeatedTimes(" ", 40'000);
    const std::string openers = testing_support::repeatedTimes("<", 40'000);
    const auto rows = MessageHeaderRow::rows(message({{"From", spaces}, {"To", openers}}));
    // ASSERT stops the test before the indexing below when there are not exactly two rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].address, "env@x.org") << "a From of only spaces is a missing one";
    EXPECT_EQ(rows[1].address, openers);
}

TEST(MessageHeaderRow, AFromOfFortyThousandSpacesAsReceivedShowsTheEnvelopeSender) {
    // A raw message with CRLF line endings and a From field of 40,000 spaces. It goes through the
    // real parser instead of a hand-made header map.
    const std::string raw = "From:" + testing_support::repeatedTimes(" ", 40'000) + "\r\nTo: r@x.org\r\n" +
                            "Subject: blank sender\r\n\r\nbody\r\n";
    // Only the parsed headers are kept. The envelope sender comes from the helper, so it is the
    // fallback that can show.
    EmailMessage m = message(EmailParser().parse(raw).headers);
    EXPECT_EQ(m.shownSender(), "env@x.org");
    // The extra parentheses keep the braced initializer's commas from splitting the macro's
    // arguments.
    EXPECT_EQ(MessageHeaderRow::rows(m).front(), (MessageHeaderRow{"from:", std::nullopt, "env@x.org"}));
}

} // namespace
} // namespace postlark

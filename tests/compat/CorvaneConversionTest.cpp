// CorvaneConversionTest.cpp - stored messages and their header blocks as compatibility records.
#include "compat/CorvaneConversion.hpp"

#include "ScopedTimeZone.hpp"
#include "support/AttachmentData.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Parsed once and dereferenced without a check, so every test here needs this literal to be a
// valid UUID. Summaries report it in this upper-case form, while the envelope fallback below uses
// its lower-cased text.
const UUID messageUUID = *UUID::parse("0F6C1E2A-ABCD-4000-8000-00000000000A");

// Joins each address as name|address with "; " between them. An empty list gives an empty string,
// and an address without a name gives "|address", which is how the expectations spell nameless
// entries.
std::string describe(const std::vector<CorvaneAddress>& addresses) {
    std::string text;
    for (const auto& address : addresses)
        text += (text.empty() ? "" : "; ") + address.name + "|" + address.address;
    return text;
}

// MARK: - Envelope

struct EnvelopeCase {
    std::string name;
    std::string header; // a header block as it stands in raw.eml
    std::string envelopeFrom;
    // Envelope recipients reach the result only through the bcc list, as the recipients row shows.
    std::vector<std::string> recipients = {};
    std::string folder;
    // Read as the username only when folder is ".Trash", as the two Trash rows show.
    std::optional<std::string> originalFolder = {};
    std::string expected; // as describe(CorvaneEnvelope) writes it; {id} is the lower-cased UUID
};

// Lets gtest print the case name instead of the struct's bytes when a row fails.
void PrintTo(const EnvelopeCase& row, std::ostream* os) {
    *os << row.name;
}

// The single from address is wrapped in a one-element vector so it can reuse the list formatter,
// so a blank from still prints as "|".
std::string describe(const CorvaneEnvelope& envelope) {
    return "from " + describe(std::vector<CorvaneAddress>{envelope.from}) + " / to " + describe(envelope.to) +
           " / cc " + describe(envelope.cc) + " / bcc " + describe(envelope.bcc) + " / reply " +
           describe(envelope.replyTo) + " / id " + envelope.messageID + " / return " + envelope.returnPath +
           " / user " + envelope.username;
}

class CorvaneEnvelopeConversion : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(CorvaneEnvelopeConversion, ReadsAddressesFromTheHeaderBlock) {
    const auto& row = GetParam();
    EmailMessage message;
    message.id = messageUUID;
    message.envelopeFrom = row.envelopeFrom;
    message.recipients = row.recipients;
    message.folder = row.folder;
    message.originalFolder = row.originalFolder;
    // Tags are set so the test can check that makeEnvelope copies them in the order message.tags()
    // returns.
    message.setTags({"work", "Alpha"});
    // The appended CRLF ends the header block before a body. An empty row header therefore yields
    // a block with no fields at all.
    RawHeaders headers = RawHeaderReader::parse(row.header + "\r\nbody\r\n");

    CorvaneEnvelope envelope = CorvaneConversion::makeEnvelope(message, headers);
    std::string expected = row.expected;
    // Only the first "{id}" is replaced, which is enough because each expectation holds at most
    // one. It stands for the fallback Message-ID, which is the lower-cased UUID plus "@postlark"
    // and is used when the header gives none.
    if (auto pos = expected.find("{id}"); pos != std::string::npos)
        expected.replace(pos, 4, "0f6c1e2a-abcd-4000-8000-00000000000a@postlark");
    EXPECT_EQ(describe(envelope), expected);
    EXPECT_EQ(envelope.tags, message.tags());
}

// The rows trace the fallbacks. Without From, the envelope sender becomes both the from address
// and the return path. A blank or "<>" Message-Id or Return-Path counts as missing. Several To
// fields add up, and items that do not parse are dropped. The username is the folder, unless the
// folder is ".Trash", where it is the original folder or empty. In the bcc row, X and x@EXAMPLE
// are one address ignoring case, carol and TO already appear in Cc and To, and the empty entry is
// skipped, so only X and y join b.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneEnvelopeConversion,
    ::testing::Values(
        EnvelopeCase{
            .name = "FullHeader",
            .header = "From: =?UTF-8?B?SsO8cmdlbg==?= <j@example.test>\r\n"
                      "To: \"Doe, Ann\" <ann@example.test>, bob@example.test\r\n"
                      "Cc: carol@example.test\r\nBcc: dan@example.test\r\n"
                      "Reply-To: <reply@example.test>\r\nMessage-Id:  <abc@example.test> \r\n"
                      "Return-Path: <bounce@example.test>\r\n",
            .envelopeFrom = "env@example.test",
            .recipients = {"ann@example.test", "dan@example.test"},
            .folder = "inbox",
            .expected =
                "from J\xC3\xBCrgen|j@example.test / to Doe, Ann|ann@example.test; |bob@example.test / "
                "cc |carol@example.test / bcc |dan@example.test / reply |reply@example.test / "
                "id abc@example.test / return bounce@example.test / user inbox"},
        EnvelopeCase{
            .name = "NoFromFieldUsesEnvelopeSender",
            .header = "To: a@example.test\r\n",
            .envelopeFrom = "env@example.test",
            .folder = "inbox",
            .expected = "from |env@example.test / to |a@example.test / cc  / bcc  / reply  / id {id} / "
                        "return env@example.test / user inbox"},
        EnvelopeCase{.name = "EmptyReversePathAndNoFrom",
                     .header = "Subject: x\r\n",
                     .envelopeFrom = "",
                     .folder = "inbox",
                     .expected = "from | / to  / cc  / bcc  / reply  / id {id} / return  / user inbox"},
        EnvelopeCase{
            .name = "TwoToFieldsAddUpAndUnparsableItemsDrop",
            .header = "To: one@example.test, not an address\r\nSubject: x\r\nTo: Two <two@example.test>\r\n",
            .envelopeFrom = "",
            .folder = "inbox",
            .expected =
                "from | / to |one@example.test; Two|two@example.test / cc  / bcc  / reply  / id {id} / "
                "return  / user inbox"},
        EnvelopeCase{
            .name = "EnvelopeRecipientsCompleteBccOnceIgnoringCase",
            .header = "To: to@example.test\r\nCc: Carol@Example.test\r\nBcc: b@example.test\r\n",
            .envelopeFrom = "",
            .recipients = {"X@example.test", "x@EXAMPLE.test", "carol@example.test", "", "TO@example.test",
                           "y@example.test"},
            .folder = "inbox",
            .expected =
                "from | / to |to@example.test / cc |Carol@Example.test / "
                "bcc |b@example.test; |X@example.test; |y@example.test / reply  / id {id} / return  / "
                "user inbox"},
        EnvelopeCase{.name = "BlankMessageIdFallsBack",
                     .header = "Message-Id: \t \r\n",
                     .envelopeFrom = "",
                     .folder = "inbox",
                     .expected = "from | / to  / cc  / bcc  / reply  / id {id} / return  / user inbox"},
        EnvelopeCase{
            .name = "EmptyBracketsFallBack",
            .header = "Message-Id: <>\r\nReturn-Path: <>\r\n",
            .envelopeFrom = "env@example.test",
            .folder = "inbox",
            .expected =
                "from |env@example.test / to  / cc  / bcc  / reply  / id {id} / return env@example.test / "
                "user inbox"},
        EnvelopeCase{
            .name = "TrashReportsOriginalFolder",
            .header = "Message-Id: bare@example.test\r\n",
            .envelopeFrom = "",
            .folder = ".Trash",
            .originalFolder = "alice",
            .expected = "from | / to  / cc  / bcc  / reply  / id bare@example.test / return  / user alice"},
        EnvelopeCase{.name = "TrashWithoutOriginalFolder",
                     .header = "",
                     .envelopeFrom = "",
                     .folder = ".Trash",
                     .expected = "from | / to  / cc  / bcc  / reply  / id {id} / return  / user "}),
    [](const auto& info) { return info.param.name; });

// MARK: - Summary and detail

EmailAttachment attachment(std::string name, std::optional<std::string> disposition,
                           std::optional<std::string> contentID) {
    // Builds an attachment record that differs from the others only in name, disposition and
    // content ID. Type, size and part are the same for every one.
    return postlark::testing::AttachmentData()
        .named(std::move(name))
        .type("image/png")
        .size(10)
        .part("2")
        .disposition(std::move(disposition))
        .contentID(std::move(contentID))
        .record;
}

// Covers each disposition and content-ID combination: upper-case inline, "attachment" with an ID,
// an ID with no disposition, and neither.
EmailMessage messageWithParts() {
    EmailMessage message;
    message.id = messageUUID;
    message.folder = "inbox";
    // 1741075507.25 seconds is 08:05:07.25 UTC on 2025-03-04, the instant that the date
    // expectations below format.
    message.receivedAt = Date::fromUnix(1741075507.25);
    message.envelopeFrom = "env@example.test";
    message.subject = "Report";
    message.htmlBody = "<p>Hi</p>";
    // The doubled space and blank line let the tests show that the snippet collapses whitespace
    // runs to single spaces while the detail text keeps them.
    message.plainTextBody = "Hi  from\n\nhtml";
    message.size = 4321;
    message.isRead = true;
    message.attachments = {
        attachment("capital-inline.png", "INLINE", std::nullopt),
        attachment("attached-with-cid.png", "attachment", "cid1"),
        attachment("cid-only.png", std::nullopt, "cid2"),
        attachment("plain.pdf", std::nullopt, std::nullopt),
    };
    // Only the second attachment gets checksums, so the detail test sees both a filled and a
    // default checksum record.
    message.attachments[1].checksums = EmailAttachment::Checksums{"m", "s1", "s256"};
    return message;
}

TEST(CorvaneMessageConversion, SummarySplitsAttachmentsAndLeavesEmptyRecipientListsAbsent) {
    EmailMessage message = messageWithParts();
    // The one-hour fixed zone moves 08:05:07.25 UTC to 09:05:07.25 and adds the +01:00 suffix.
    auto summary =
        CorvaneConversion::makeSummary(message, RawHeaders{}, CorvaneConversion::Zone::fixed(3600));
    EXPECT_EQ(summary.attachments, 2); // "attachment" with a content ID, and one with neither
    // With no header fields and no envelope recipients, the three lists stay absent rather than
    // empty.
    EXPECT_FALSE(summary.to.has_value());
    EXPECT_FALSE(summary.cc.has_value());
    EXPECT_FALSE(summary.bcc.has_value());
    EXPECT_EQ(summary.created, "2025-03-04T09:05:07.25+01:00");
    EXPECT_EQ(summary.id, "0F6C1E2A-ABCD-4000-8000-00000000000A");
    EXPECT_EQ(summary.snippet, "Hi from html");
    EXPECT_EQ(summary.size, 4321);
    EXPECT_TRUE(summary.read);

    // An envelope recipient that no header names shows up in bcc, which then exists. A missing
    // size is reported as 0.
    message.recipients = {"rcpt@example.test"};
    message.size.reset();
    summary = CorvaneConversion::makeSummary(message, RawHeaders{}, CorvaneConversion::Zone::fixed(0));
    ASSERT_TRUE(summary.bcc.has_value());
    EXPECT_EQ(describe(*summary.bcc), "|rcpt@example.test");
    EXPECT_EQ(summary.size, 0);
}

TEST(CorvaneMessageConversion, DetailSeparatesInlinePartsAndPrefersTheTextBody) {
    EmailMessage message = messageWithParts();
    RawHeaders headers = RawHeaderReader::parse("List-Unsubscribe: <mailto:u@example.test>\r\n"
                                                "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n\r\n");
    // Parts marked inline in any letter case, or carrying only a content ID, go to inlineParts,
    // while "attachment" wins over a content ID. Both lists keep the message's part order.
    auto detail = CorvaneConversion::makeDetail(message, headers, CorvaneConversion::Zone::fixed(0));
    std::vector<std::string> attached, inlined;
    for (const auto& part : detail.attachments)
        attached.push_back(part.fileName);
    for (const auto& part : detail.inlineParts)
        inlined.push_back(part.fileName);
    EXPECT_EQ(attached, (std::vector<std::string>{"attached-with-cid.png", "plain.pdf"}));
    EXPECT_EQ(inlined, (std::vector<std::string>{"capital-inline.png", "cid-only.png"}));
    EXPECT_EQ(detail.attachments[0].checksums, (CorvaneChecksums{"m", "s1", "s256"}));
    EXPECT_EQ(detail.attachments[0].contentID, "cid1");
    // The attachment without checksums yields a default checksum record and an empty content ID
    // rather than an absent value.
    EXPECT_EQ(detail.attachments[1].checksums, CorvaneChecksums{});
    EXPECT_EQ(detail.attachments[1].contentID, "");
    // Offset 0 prints the Z suffix instead of +00:00.
    EXPECT_EQ(detail.date, "2025-03-04T08:05:07.25Z");
    EXPECT_EQ(detail.html, "<p>Hi</p>");
    EXPECT_EQ(detail.text, "Hi  from\n\nhtml"); // only derived plain text: used as it is
    EXPECT_EQ(detail.listUnsubscribe.links, std::vector<std::string>{"mailto:u@example.test"});
    EXPECT_EQ(detail.listUnsubscribe.headerPost, "List-Unsubscribe=One-Click");
    // No Return-Path header was given, so the envelope sender fills it.
    EXPECT_EQ(detail.returnPath, "env@example.test");

    // An own text body replaces the derived plain text in the detail, and a missing HTML body
    // becomes an empty string.
    message.textBody = "own text";
    message.htmlBody.reset();
    detail = CorvaneConversion::makeDetail(message, headers, CorvaneConversion::Zone::fixed(0));
    EXPECT_EQ(detail.text, "own text");
    EXPECT_EQ(detail.html, "");
    EXPECT_EQ(CorvaneConversion::makeSummary(message, headers, CorvaneConversion::Zone::fixed(0)).snippet,
              "Hi from html"); // the snippet prefers the plain-text body
}

// MARK: - Header value helpers

TEST(CorvaneHeaderValues, StripAngleBrackets) {
    struct Row {
        std::optional<std::string> value;
        std::optional<std::string> expected;
    };
    // Leading and trailing whitespace goes first. Then one '<' at the start and one '>' at the end
    // are removed independently, so a lone '>' is also stripped and inner spaces stay. A value
    // that ends up empty, or is missing, becomes nullopt.
    for (const Row& row : std::vector<Row>{{"<a@example.test>", "a@example.test"},
                                           {" \t<a@example.test>\t ", "a@example.test"},
                                           {"a@example.test>", "a@example.test"},
                                           {"< a >", " a "},
                                           {"<<a>>", "<a>"},
                                           {"  ", std::nullopt},
                                           {"<>", std::nullopt},
                                           {std::nullopt, std::nullopt}}) {
        // Names the failing row by its input, with a missing value shown as "(missing)".
        SCOPED_TRACE(row.value.value_or("(missing)"));
        EXPECT_EQ(CorvaneConversion::stripAngleBrackets(row.value), row.expected);
    }
}

TEST(CorvaneHeaderValues, UnsubscribeLinks) {
    struct Row {
        std::string header;
        std::vector<std::string> expected;
    };
    // Each complete <...> item gives one link, with whitespace inside the brackets trimmed. Empty
    // or blank items are dropped. Text outside brackets and an unclosed item give nothing, and
    // repeated links are all kept.
    for (const Row& row : std::vector<Row>{{"<mailto:u@example.test>, < https://example.test/u?a=1 \t>",
                                            {"mailto:u@example.test", "https://example.test/u?a=1"}},
                                           {"<<a>", {"a"}},
                                           {"<>", {}},
                                           {"< >", {}},
                                           {"x> <b", {}},
                                           {"", {}},
                                           {"<a><a>", {"a", "a"}}}) {
        SCOPED_TRACE(row.header);
        EXPECT_EQ(CorvaneConversion::unsubscribeLinks(row.header), row.expected);
    }
}

// MARK: - RFC 3339 dates

struct DateCase {
    std::string name;
    // Seconds since 1970, with the fractional part included.
    double unixSeconds;
    // Fixed zone offset in seconds east of UTC.
    long offset;
    std::string expected;
};

void PrintTo(const DateCase& row, std::ostream* os) {
    *os << row.name << ": " << row.expected;
}

class CorvaneDateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(CorvaneDateText, FormatsInTheFixedZone) {
    const auto& row = GetParam();
    EXPECT_EQ(CorvaneConversion::rfc3339(Date::fromUnix(row.unixSeconds),
                                         CorvaneConversion::Zone::fixed(row.offset)),
              row.expected);
}

// Fractions are rounded to microseconds, trailing zeros are removed, and whole seconds print no
// fraction at all. So .9999996 carries into the next second, and .9999997 at 23:59:59 carries into
// the next day. Negative instants count back from 1970, so -1.75 is 23:59:58.25. Offsets shift the
// clock by all their seconds but print only hours and minutes. For example, 3659 seconds gives
// 08:05:07 + 1:00:59 = 09:06:06 shown as +01:00, while 20700 and -12600 give +05:45 and -03:30.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneDateText,
    ::testing::Values(DateCase{"WholeSecond", 1741082400, 0, "2025-03-04T10:00:00Z"},
                      DateCase{"Quarter", 1741075507.25, 0, "2025-03-04T08:05:07.25Z"},
                      DateCase{"FiveMicroseconds", 1741075507.000005, 0, "2025-03-04T08:05:07.000005Z"},
                      DateCase{"CarryToNextSecond", 1741075507.9999996, 0, "2025-03-04T08:05:08Z"},
                      DateCase{"CarryAcrossMidnight", 1741132799.9999997, 0, "2025-03-05T00:00:00Z"},
                      DateCase{"Before1970", -1.75, 0, "1969-12-31T23:59:58.25Z"},
                      DateCase{"Kathmandu", 1741075507, 20700, "2025-03-04T13:50:07+05:45"},
                      DateCase{"Newfoundland", 1741075507, -12600, "2025-03-04T04:35:07-03:30"},
                      DateCase{"OffsetSecondsDropped", 1741075507, 3600 + 59, "2025-03-04T09:06:06+01:00"}),
    [](const auto& info) { return info.param.name; });

// The local zone is resolved for each instant, so winter and summer dates in one zone get
// different offsets.
TEST(CorvaneDateTextLocal, FollowsTheLocalZoneOfTheInstant) {
    // Pins the zone so the expected offsets do not depend on the machine running the tests.
    testing::ScopedTimeZone london("Europe/London");
    // In January this zone's offset is zero, which prints as Z.
    EXPECT_EQ(CorvaneConversion::rfc3339(Date::fromUnix(1736942400.5), CorvaneConversion::Zone::local()),
              "2025-01-15T12:00:00.5Z");
    // In July the zone is one hour ahead, so 12:00 UTC prints as 13:00+01:00.
    EXPECT_EQ(CorvaneConversion::rfc3339(Date::fromUnix(1752580800), CorvaneConversion::Zone::local()),
              "2025-07-15T13:00:00+01:00");
}

} // namespace
} // namespace postlark

// MCPMessageJSONTest.cpp - summaries, details, budgeted bodies and attachments as agents see them.
#include "agent/MCPMessageJSON.hpp"
#include "support/AttachmentData.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// The id is parsed from lower-case text, yet every expected JSON shows it in upper case, so the
// output does not echo the input spelling.
const UUID messageID = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

/// Nothing but the members every summary has: no size, attachments, tags or preview.
EmailMessage bareMessage() {
    // receivedAt of 1714555800.75 encodes as "2024-05-01T09:30:00Z" in every expectation: the
    // fractional second is dropped.
    EmailMessage message;
    message.id = messageID;
    message.folder = "inbox";
    message.receivedAt = Date::fromUnix(1714555800.75);
    message.envelopeFrom = "bounce@example.test";
    message.recipients = {"a@example.test", "b@example.test"};
    message.subject = "Hello";
    return message;
}

// Only the name, disposition and content id vary between calls. Type, size and part stay fixed, so
// the expectations can repeat them verbatim.
EmailAttachment attachmentNamed(std::string name, std::optional<std::string> disposition,
                                std::optional<std::string> contentID) {
    return postlark::testing::AttachmentData()
        .named(std::move(name))
        .type("application/pdf")
        .size(1234)
        .part("2")
        .disposition(std::move(disposition))
        .contentID(std::move(contentID))
        .record;
}

// An empty bodyPreview leaves preview out, just as the unset size, attachments and tags do, while
// read is written even when false.
TEST(MCPMessageJSONSummary, LeavesOutWhatDoesNotExist) {
    auto message = bareMessage();
    message.bodyPreview = "";
    EXPECT_EQ(MCPMessageJSON::summary(message).encoded(),
              R"({"date":"2024-05-01T09:30:00Z","from":"bounce@example.test","id":"0F8FAD5B-D9CB-469F-A165-)"
              R"(70867728950E","mailbox":"inbox","read":false,"subject":"Hello","to":["a@example.test","b@)"
              R"(example.test"]})");
}

// Attachments appear as filenames only. Tags set as urgent then billing come back as billing,
// urgent.
TEST(MCPMessageJSONSummary, WritesEveryMemberThatExists) {
    auto message = bareMessage();
    message.headers = {{"From", "Ann <ann@example.test>"}};
    message.size = 4096;
    message.attachments = {attachmentNamed("a.pdf", "attachment", std::nullopt),
                           attachmentNamed("b.png", std::nullopt, std::string("img1"))};
    message.setTags({"urgent", "billing"});
    message.bodyPreview = "Hi there";
    message.isRead = true;
    EXPECT_EQ(MCPMessageJSON::summary(message).encoded(),
              R"({"attachments":["a.pdf","b.png"],"date":"2024-05-01T09:30:00Z","from":"Ann <ann@example.)"
              R"(test>","id":"0F8FAD5B-D9CB-469F-A165-70867728950E","mailbox":"inbox","preview":"Hi there",)"
              R"("read":true,"size_bytes":4096,"subject":"Hello","tags":["billing","urgent"],"to":["a@exam)"
              R"(ple.test","b@example.test"]})");
}

// The sender comes from a header keyed exactly "From". A lower-case "from" falls back to the
// envelope sender, while an empty "From" value is used as it stands.
TEST(MCPMessageJSONSummary, SenderIsTheExactFromKeyElseTheEnvelope) {
    auto message = bareMessage();
    message.headers = {{"from", "lower@example.test"}};
    EXPECT_EQ(*MCPMessageJSON::summary(message).member("from")->asString(), "bounce@example.test");
    message.headers = {{"From", ""}};
    EXPECT_EQ(*MCPMessageJSON::summary(message).member("from")->asString(), "");
}

// The first From is used and its encoded word is decoded. The "To" and "to" values are both
// collected, in order, each kept whole and not split at commas. CC becomes cc, and an empty
// Message-ID is still written. The same URL appears three times across the two bodies but gives a
// link_count of 1.
TEST(MCPMessageJSONDetail, ReadsAddressesFromTheHeaderBlock) {
    auto message = bareMessage();
    message.size = 10;
    message.textBody = "See https://example.test/a";
    message.htmlBody = R"(<a href="https://example.test/a">A</a> <a href="https://example.test/a">again</a>)";
    message.attachments = {attachmentNamed("a.pdf", "attachment", std::nullopt)};
    RawHeaders headers({{"From", "=?UTF-8?Q?Andr=C3=A9?= <andre@example.test>"},
                        {"To", "x@example.test, y@example.test"},
                        {"to", "z@example.test"},
                        {"CC", "c@example.test"},
                        {"Reply-To", "r@example.test"},
                        {"Message-ID", ""},
                        {"From", "second@example.test"}});
    EXPECT_EQ(MCPMessageJSON::detail(message, headers, 2000).encoded(),
              R"({"attachments":[{"filename":"a.pdf","mime_type":"application/pdf","part_id":"2","size_by)"
              R"(tes":1234}],"cc":["c@example.test"],"date":"2024-05-01T09:30:00Z","envelope_from":"bounce@)"
              R"(example.test","envelope_to":["a@example.test","b@example.test"],"from":"André <andre@exam)"
              R"(ple.test>","html":"<a href=\"https://example.test/a\">A</a> <a href=\"https://example.test)"
              R"(/a\">again</a>","id":"0F8FAD5B-D9CB-469F-A165-70867728950E","link_count":1,"mailbox":"inb)"
              R"(ox","message_id":"","read":false,"reply_to":["r@example.test"],"size_bytes":10,"subject":)"
              R"("Hello","text":"See https://example.test/a","to":["x@example.test, y@example.test","z@exam)"
              R"(ple.test"]})");
}

// With an empty header block, from and to come from the envelope. A text body set to the empty
// string is not replaced by plainTextBody and produces no text member.
TEST(MCPMessageJSONDetail, EmptyHeaderBlockFallsBackToTheEnvelope) {
    auto message = bareMessage();
    message.textBody = "";
    message.plainTextBody = "derived from html";
    message.htmlBody = "";
    EXPECT_EQ(MCPMessageJSON::detail(message, RawHeaders(), 2000).encoded(),
              R"({"date":"2024-05-01T09:30:00Z","envelope_from":"bounce@example.test","envelope_to":["a@ex)"
              R"(ample.test","b@example.test"],"from":"bounce@example.test","id":"0F8FAD5B-D9CB-469F-A165-7)"
              R"(0867728950E","mailbox":"inbox","read":false,"subject":"Hello","to":["a@example.test","b@ex)"
              R"(ample.test"]})")
        << "an empty text body wins over the derived plain text, and gives no member";
}

// When no text body is set, plainTextBody fills the text member, and no link_count member is
// written here.
TEST(MCPMessageJSONDetail, PlainTextStandsInWithoutATextBody) {
    auto message = bareMessage();
    message.plainTextBody = "derived from html";
    auto detail = MCPMessageJSON::detail(message, RawHeaders(), 2000);
    EXPECT_EQ(*detail.member("text")->asString(), "derived from html");
    EXPECT_EQ(detail.member("link_count"), nullptr);
}

// Each body is checked against the 2000 budget on its own. The 1999-character html stays a plain
// string. The 5234-character text becomes an object whose value holds the first 2000 characters
// and whose note names both counts.
TEST(MCPMessageJSONDetail, BudgetsEachBodyOnItsOwn) {
    auto message = bareMessage();
    message.textBody = std::string(5234, 't');
    message.htmlBody = std::string(1999, 'h');
    auto detail = MCPMessageJSON::detail(message, RawHeaders(), 2000);
    EXPECT_EQ(detail.member("html")->asString()->size(), 1999u);
    const auto* text = detail.member("text");
    ASSERT_NE(text->asObject(), nullptr);
    EXPECT_EQ(*text->member("note")->asString(),
              "Showing the first 2000 of 5234 characters of the text body. Call get_message again with a "
              "larger max_body_chars, or get_raw_message, for the rest.");
    EXPECT_EQ(*text->member("value")->asString(), std::string(2000, 't'));
}

// One user-perceived character built from several code points, repeated: the budget counts it once.
struct BudgetCase {
    const char* name;
    std::string character;
};

void PrintTo(const BudgetCase& row, std::ostream* os) {
    *os << row.name;
}

class MCPMessageJSONBudget : public ::testing::TestWithParam<BudgetCase> {};

// Three copies at a budget of 3 sit exactly on the budget and come back unchanged, and a budget of
// 0 also returns the text unchanged. Four copies at a budget of 3 are cut after the third whole
// character, so the counts are characters. For example, the CRLF row shows 3 of 4 while keeping
// six bytes.
TEST_P(MCPMessageJSONBudget, CutsBetweenCharacters) {
    const auto& row = GetParam();
    std::string three;
    for (int i = 0; i < 3; ++i)
        three += row.character;
    EXPECT_EQ(MCPMessageJSON::body(three, 3, "text"), JSONValue(three)) << "at the budget: the text itself";
    EXPECT_EQ(MCPMessageJSON::body(three, 0, "text"), JSONValue(three)) << "no budget";

    std::string four = three + row.character;
    EXPECT_EQ(MCPMessageJSON::body(four, 3, "html"),
              JSONValue::object(
                  {{"truncated", true},
                   {"shown_chars", 3},
                   {"total_chars", 4},
                   {"value", three},
                   {"note", "Showing the first 3 of 4 characters of the html body. Call get_message "
                            "again with a larger max_body_chars, or get_raw_message, for the rest."}}));
}

// The bytes of each character are written directly. The CRLF row shows that a carriage return plus
// line feed also counts as one character.
INSTANTIATE_TEST_SUITE_P(Rows, MCPMessageJSONBudget,
                         ::testing::Values(BudgetCase{"CombiningAccent", "e\xCC\x81"},
                                           BudgetCase{"Flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
                                           BudgetCase{"SkinToneEmoji", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                                           BudgetCase{"CRLF", "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// inline is only ever written as true. It appears when the disposition is absent and a content id
// exists, or when the disposition is "INLINE" in any case. An "attachment" disposition gives no
// inline member even with a content id. content_id appears only when one is set.
TEST(MCPMessageJSONAttachment, InlineOnlyWhenTrueContentIDOnlyWhenPresent) {
    EXPECT_EQ(
        MCPMessageJSON::attachment(attachmentNamed("a.pdf", "attachment", std::string("c1"))).encoded(),
        R"({"content_id":"c1","filename":"a.pdf","mime_type":"application/pdf","part_id":"2","size_bytes":1234})");
    EXPECT_EQ(
        MCPMessageJSON::attachment(attachmentNamed("b.png", std::nullopt, std::string("c2"))).encoded(),
        R"({"content_id":"c2","filename":"b.png","inline":true,"mime_type":"application/pdf","part_id":"2","size_bytes":1234})");
    EXPECT_EQ(
        MCPMessageJSON::attachment(attachmentNamed("c.txt", "INLINE", std::nullopt)).encoded(),
        R"({"filename":"c.txt","inline":true,"mime_type":"application/pdf","part_id":"2","size_bytes":1234})");
}

// Each of these receivedAt values, far above or below the range, encodes as the epoch start
// instead of failing.
TEST(MCPMessageJSONSummary, DateOutOfRangeReadsAsTheEpoch) {
    auto message = bareMessage();
    for (double seconds : {1e300, -1e300, 1e20}) {
        message.receivedAt = Date{seconds};
        EXPECT_EQ(*MCPMessageJSON::summary(message).member("date")->asString(), "1970-01-01T00:00:00Z");
    }
}

} // namespace
} // namespace postlark

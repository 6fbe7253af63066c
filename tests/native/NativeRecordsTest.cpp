// NativeRecordsTest.cpp - the native JSON form of each record, the limit reader and the word search.
#include "native/NativeRecords.hpp"
#include "native/NativeRoutes.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// Dereferences the parse result without a check, so only well-formed literals may be passed in.
UUID uuid(const char* text) {
    return *UUID::parse(text);
}

// The two attachments share one id and file name. The second lacks a contentID, so the detail form
// can show an optional key missing from only one entry.
EmailMessage sampleMessage() {
    EmailMessage message;
    message.id = uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    message.folder = "shop/dev";
    // The encoded date keeps whole seconds only, so 09.875 becomes "14:07:09Z" and is not rounded
    // up to 10.
    message.receivedAt = Date::fromUnix(1709647629.875); // 2024-03-05T14:07:09.875Z
    message.envelopeFrom = "a@x.test";
    message.recipients = {"b@y.test", "c@z.test"};
    message.subject = "Hi \"you\" \xff";
    message.textBody = "plain";
    message.headers = {{"Subject", "Hi"}, {"Envelope-From", "a@x.test"}};
    EmailAttachment report;
    report.id = uuid("ffffffff-0000-4000-8000-00000000000a");
    report.fileName = "r.pdf";
    report.mimeType = "application/pdf";
    report.size = 12;
    report.contentID = "cid1";
    EmailAttachment again = report;
    again.contentID.reset();
    message.attachments = {report, again};
    return message;
}

// Keys come out in sorted order with no spaces, slashes are escaped as "\/", and quotes in the
// subject are escaped. The invalid subject byte is replaced by the three bytes shown. Duplicate
// attachment names are kept, and the count is 2.
TEST(NativeRecords, SummaryIsCompactSortedAndEscaped) {
    EXPECT_EQ(
        NativeJSON::encode(MessageSummaryDTO(sampleMessage()).toJSON()),
        R"({"attachmentCount":2,"attachmentNames":["r.pdf","r.pdf"],"date":"2024-03-05T14:07:09Z",)"
        R"("folder":"shop\/dev","from":"a@x.test","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","isRead":false,)"
        R"("subject":"Hi \"you\" )"
        "\xef\xbf\xbd"
        R"(","to":["b@y.test","c@z.test"]})");
}

// The second attachment has no contentID key, and no htmlBody key appears, because the detail form
// leaves out optionals that hold nothing.
TEST(NativeRecords, DetailLeavesAbsentOptionalsOut) {
    EXPECT_EQ(
        NativeJSON::encode(MessageDetailDTO(sampleMessage()).toJSON()),
        R"({"attachments":[{"contentID":"cid1","fileName":"r.pdf","id":"FFFFFFFF-0000-4000-8000-00000000000A",)"
        R"("mimeType":"application\/pdf","size":12},{"fileName":"r.pdf","id":"FFFFFFFF-0000-4000-8000-00000000000A",)"
        R"("mimeType":"application\/pdf","size":12}],"date":"2024-03-05T14:07:09Z","folder":"shop\/dev",)"
        R"("from":"a@x.test","headers":{"Envelope-From":"a@x.test","Subject":"Hi"},)"
        R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","isRead":false,"subject":"Hi \"you\" )"
        "\xef\xbf\xbd"
        R"(","textBody":"plain","to":["b@y.test","c@z.test"]})");
}

// A default message still writes every required key. Its date is the default Date, shown as
// 2001-01-01, and its id is all zeros.
TEST(NativeRecords, EmptyMessageKeepsItsRequiredKeys) {
    EmailMessage message;
    message.folder = ".Trash";
    EXPECT_EQ(NativeJSON::encode(MessageDetailDTO(message).toJSON()),
              R"({"attachments":[],"date":"2001-01-01T00:00:00Z","folder":".Trash","from":"","headers":{},)"
              R"("id":"00000000-0000-0000-0000-000000000000","isRead":false,"subject":"","to":[]})");
}

TEST(NativeRecords, SmallRecords) {
    // One message of three is marked read, so unreadCount is 3 - 1 = 2.
    Mailbox box{"dev", {}};
    auto read = std::make_shared<EmailMessage>();
    read->isRead = true;
    box.messages = {read, std::make_shared<EmailMessage>(), std::make_shared<EmailMessage>()};
    EXPECT_EQ(NativeJSON::encode(MailboxSummaryDTO(box).toJSON()),
              R"({"messageCount":3,"name":"dev","unreadCount":2})");
    // StatusDTO's positional order is running, smtpPort, version, mailboxes, messages, as the
    // sorted output shows.
    EXPECT_EQ(NativeJSON::encode(StatusDTO{true, 1025, "1.0", 2, 5}.toJSON()),
              R"({"mailboxes":2,"messages":5,"running":true,"smtpPort":1025,"version":"1.0"})");
    EXPECT_EQ(NativeJSON::encode(MailboxWipeDTO{3, "a/b"}.toJSON()), R"({"deleted":3,"mailbox":"a\/b"})");
    EXPECT_EQ(NativeJSON::encode(MessageDeleteDTO{true, "X"}.toJSON()), R"({"deleted":true,"id":"X"})");
    auto error = APIResponse::jsonError(404, "Unknown route");
    EXPECT_EQ(error.body, R"({"error":"Unknown route"})");
    EXPECT_EQ(error.contentType, "application/json");
}

// Every term must occur, ignoring case ("ALICE" matches "Alice@…"), in the subject, sender,
// recipients or plain text body. A word found only in HTML markup or in a header does not match.
TEST(NativeSearch, EveryWordMustOccurInSomeSearchedField) {
    EmailMessage message;
    message.subject = "Your Invoice";
    message.envelopeFrom = "billing@shop.test";
    message.recipients = {"Alice@Example.test"};
    message.htmlBody = "<p class=\"secretclass\">hello</p>";
    message.plainTextBody = "hello there";
    message.headers = {{"X-Hidden", "headerword"}};
    auto terms = [](const char* value) { return NativeRoutes::searchTerms(value); };
    EXPECT_TRUE(NativeRoutes::matchesSearch(message, terms("invoice ALICE")));
    // An em space and a trailing newline separate terms just as plain spaces do.
    EXPECT_TRUE(NativeRoutes::matchesSearch(message, terms("shop.test\u2003hello\n")));
    EXPECT_FALSE(NativeRoutes::matchesSearch(message, terms("invoice missing")));
    EXPECT_FALSE(NativeRoutes::matchesSearch(message, terms("secretclass")));
    EXPECT_FALSE(NativeRoutes::matchesSearch(message, terms("headerword")));
    EXPECT_FALSE(NativeRoutes::matchesSearch(message, terms("a+b")));
    // Whitespace-only input gives no terms at all.
    EXPECT_TRUE(terms("   ").empty());
}

} // namespace
} // namespace postlark

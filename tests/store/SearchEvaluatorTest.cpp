// SearchEvaluatorTest.cpp - filter queries evaluated against a fixed set of message records.
#include "store/SearchEvaluator.hpp"

#include "store/LightRecord.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <new>
#include <ostream>
#include <set>
#include <thread>

namespace postlark {
namespace {

// The date is built from days since the epoch × 86400, plus hours and minutes. For 2024-12-01
// 09:30 that is 20058 days, giving 1733011200 + 34200 = 1733045400 seconds.
Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    auto days =
        std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    return Date::fromUnix(static_cast<double>(days.time_since_epoch().count()) * 86400.0 + hour * 3600 +
                          minute * 60);
}

// Only the file name, the disposition and the content ID vary. Type, size and storage are fixed.
EmailAttachment attachment(std::string fileName, std::optional<std::string> disposition,
                           std::optional<std::string> contentID) {
    return EmailAttachment(UUID::random(), std::move(fileName), "application/octet-stream", 10,
                           EmailAttachment::Storage::file("x"), std::move(contentID), std::nullopt,
                           std::move(disposition), std::nullopt);
}

/// Four messages that between them exercise every field the evaluator reads.
std::map<std::string, EmailMessage> fixtureMessages() {
    std::map<std::string, EmailMessage> messages;

    // "welcome" holds all three bodies and a From header, so its envelope sender is hidden, and
    // its attachment has disposition "attachment" and a content ID. The table expects it to count
    // as an attachment but not as inline.
    EmailMessage welcome;
    welcome.id = UUID::random();
    welcome.folder = "myapp";
    welcome.receivedAt = utc(2024, 12, 25);
    welcome.envelopeFrom = "bounce@example.com";
    welcome.recipients = {"bob@example.com"};
    welcome.subject = "Weekly Report: Draft";
    welcome.htmlBody = "<p>secret-html-only</p>";
    welcome.plainTextBody = "Hello, World! See the attached summary.";
    welcome.textBody = "text body is not searched when plain text exists";
    welcome.size = 100;
    welcome.attachments = {attachment("report.pdf", "attachment", "cid-ignored")};
    welcome.headers = {{"From", "Jane Doe <jane@example.com>"},
                       {"To", "bob@example.com"},
                       {"Message-ID", "<ABC-123@example.com>"}};
    welcome.setTags({"order-flow"});
    messages["welcome"] = welcome;

    // No address headers: sender and recipients come from the envelope.
    EmailMessage receipt;
    receipt.id = UUID::random();
    receipt.folder = "Shop";
    receipt.receivedAt = utc(2024, 12, 1, 9, 30);
    receipt.envelopeFrom = "noreply@shop.test";
    receipt.recipients = {"alice@example.com", "carol@example.com"};
    receipt.subject = "Your order";
    receipt.textBody = "hello big world";
    receipt.isRead = true;
    receipt.attachments = {attachment("logo.png", "INLINE", std::nullopt)};
    messages["receipt"] = receipt;

    // "trashed" is the only record in .Trash, so it matches only queries that admit the Trash.
    EmailMessage trashed;
    trashed.id = UUID::random();
    trashed.folder = ".Trash";
    trashed.originalFolder = "myapp";
    trashed.receivedAt = utc(2024, 11, 1);
    trashed.envelopeFrom = "news@letter.test";
    trashed.subject = "Old newsletter";
    trashed.plainTextBody = "old news";
    messages["trashed"] = trashed;

    // "invoice" has no body, only a preview, and header names in mixed case. Its sig.png has an
    // empty content ID and no disposition, which the table expects to count as inline. The Cc
    // includes a name with no address.
    EmailMessage invoice;
    invoice.id = UUID::random();
    invoice.folder = "myapp";
    invoice.receivedAt = utc(2024, 12, 31, 23, 59);
    invoice.envelopeFrom = "billing@example.com";
    invoice.recipients = {"someone@example.com"};
    invoice.subject = "Invoice";
    invoice.bodyPreview = "preview only";
    invoice.size = 5000;
    invoice.attachments = {attachment("invoice.pdf", std::nullopt, std::nullopt),
                           attachment("sig.png", std::nullopt, "")};
    invoice.headers = {{"FROM", "bob@example.com"},
                       {"cc", "Dave <dave@example.com>, \"No Address\""},
                       {"BCC", "eve@example.com"},
                       {"Reply-To", "support@example.com"}};
    invoice.setTags({"Order"});
    messages["invoice"] = invoice;
    return messages;
}

// Each row holds a label, the query text, and the names of the fixtures expected to match it.
struct EvaluationCase {
    std::string name;
    std::string query;
    std::set<std::string> matches;
};

void PrintTo(const EvaluationCase& row, std::ostream* os) {
    *os << row.name << ": \"" << row.query << "\"";
}

class SearchEvaluatorTest : public testing::TestWithParam<EvaluationCase> {
protected:
    // TZ is pinned to UTC so that date keywords read the same calendar days that utc() built. Any
    // earlier value is saved and restored in TearDown, or TZ is removed when there was none.
    void SetUp() override {
        if (const char* old = std::getenv("TZ"))
            savedZone_ = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

// Each fixture is evaluated as a plain record and, twice, as a shared record. The second shared
// call must give the same answer as the first, and both paths must match the row's expected set.
TEST_P(SearchEvaluatorTest, MatchesExpectedMessages) {
    const EvaluationCase& row = GetParam();
    SearchQuery query = SearchQuery::parse(row.query);
    std::set<std::string> matched;
    std::set<std::string> matchedShared;
    // fixtureMessages() builds fresh records with new random ids on every call.
    for (const auto& [name, message] : fixtureMessages()) {
        if (SearchEvaluator::matchesQuery(query, message))
            matched.insert(name);
        // Shared records take their texts from the cache: twice, so the second reads it warm.
        auto shared = std::make_shared<const EmailMessage>(message);
        bool first = SearchEvaluator::matchesQuery(query, MessagePtr(shared));
        EXPECT_EQ(SearchEvaluator::matchesQuery(query, MessagePtr(shared)), first) << name;
        if (first)
            matchedShared.insert(name);
    }
    EXPECT_EQ(matched, row.matches);
    EXPECT_EQ(matchedShared, row.matches);
}

const std::set<std::string> allButTrash{"welcome", "receipt", "invoice"};

// The boundaries follow from the fixtures. before:2024-12-25 keeps welcome at 00:00 on the 25th
// but drops invoice at 23:59 on the 31st. after:…T09:30 keeps receipt at exactly 09:30.
// smaller:100 drops welcome's size of 100 but keeps receipt, whose size is unset.
INSTANTIATE_TEST_SUITE_P(
    Queries, SearchEvaluatorTest,
    testing::Values(
        // The Trash rule.
        EvaluationCase{"EmptyQuerySkipsTrash", "", allButTrash},
        EvaluationCase{"InTrashAdmitsTrash", "in:trash", {"welcome", "receipt", "trashed", "invoice"}},
        EvaluationCase{"TrashOnlyWithInTrash", "old", {}},
        EvaluationCase{"TrashTextWithInTrash", "in:trash old", {"trashed"}},
        EvaluationCase{"MailboxTrash", "mailbox:.Trash", {"trashed"}},
        EvaluationCase{"NegatedMailboxTrashStillSkipsTrash", "-mailbox:.Trash", allButTrash},
        // Searchable text: subject, body fallbacks, attachment names, tags, address headers.
        EvaluationCase{"SubjectWord", "weekly", {"welcome"}},
        EvaluationCase{"AttachmentName", "report.pdf", {"welcome"}},
        EvaluationCase{"CommaPhraseMatchesPunctuatedBody", "hello,world", {"welcome"}},
        EvaluationCase{"QuotedPhraseNeedsAdjacency", "\"hello world\"", {"welcome"}},
        EvaluationCase{"TextBodyWhenNoPlainText", "big", {"receipt"}},
        EvaluationCase{"OnlyOneBodySearched", "searched", {}},
        EvaluationCase{"PreviewWhenNoBody", "preview", {"invoice"}},
        EvaluationCase{"HtmlBodyNeverSearched", "secret-html-only", {}},
        EvaluationCase{"TagInText", "order", allButTrash},
        EvaluationCase{"HeaderNamesIgnoreCase", "eve@example.com", {"invoice"}},
        EvaluationCase{"EnvelopeSenderWhenNoFrom", "shop.test", {"receipt"}},
        EvaluationCase{"EnvelopeSenderHiddenByFrom", "bounce", {}},
        EvaluationCase{"NegatedText", "!weekly", {"receipt", "invoice"}},
        EvaluationCase{"UnknownKeywordIsText", "unknown:thing", {}},
        // Address fields.
        EvaluationCase{"FromHeader", "from:jane", {"welcome"}},
        EvaluationCase{"FromDisplayNameWithSpace", "from:\"Jane Doe\"", {"welcome"}},
        EvaluationCase{"FromEnvelope", "from:noreply", {"receipt"}},
        EvaluationCase{"ToEnvelope", "to:carol", {"receipt"}},
        EvaluationCase{"ToHeader", "to:bob", {"welcome"}}, EvaluationCase{"Cc", "cc:dave", {"invoice"}},
        EvaluationCase{"CcNameWithoutAddressAddsNothing", "cc:\"no address\"", {}},
        EvaluationCase{"Bcc", "bcc:eve", {"invoice"}},
        EvaluationCase{"ReplyTo", "reply-to:support", {"invoice"}},
        EvaluationCase{"AddressedAnyField", "addressed:dave", {"invoice"}},
        EvaluationCase{"AddressedNegated", "-addressed:bob", {"receipt"}},
        // Other keywords.
        EvaluationCase{"Subject", "subject:report", {"welcome"}},
        EvaluationCase{"MessageID", "message-id:abc-123", {"welcome"}},
        EvaluationCase{"NegatedMessageIDWithoutHeader", "-message-id:abc", {"receipt", "invoice"}},
        EvaluationCase{"MailboxIgnoresCase", "mailbox:MyApp", {"welcome", "invoice"}},
        EvaluationCase{"MailboxIsNotPrefix", "mailbox:my", {}},
        EvaluationCase{"TagIsWhole", "tag:order", {"invoice"}},
        EvaluationCase{"TagIgnoresCase", "tag:ORDER-FLOW", {"welcome"}},
        EvaluationCase{"IsTagged", "is:tagged", {"welcome", "invoice"}},
        EvaluationCase{"NotTagged", "-is:tagged", {"receipt"}},
        EvaluationCase{"IsRead", "is:read", {"receipt"}},
        EvaluationCase{"IsUnread", "is:unread", {"welcome", "invoice"}},
        EvaluationCase{"HasAttachment", "has:attachment", {"welcome", "invoice"}},
        EvaluationCase{"HasInline", "has:inline", {"receipt", "invoice"}},
        EvaluationCase{"LargerIsStrict", "larger:100", {"invoice"}},
        EvaluationCase{"SmallerCountsMissingSizeAsZero", "smaller:100", {"receipt"}},
        EvaluationCase{"SmallerKilo", "smaller:1k", {"welcome", "receipt"}},
        EvaluationCase{"SizeWordIsText", "larger:lots", {}},
        EvaluationCase{"BeforeIsInclusive", "before:2024-12-25", {"welcome", "receipt"}},
        EvaluationCase{"AfterIsInclusive", "after:2024-12-01T09:30", allButTrash},
        EvaluationCase{"DateRange", "after:2024-12-02 before:2024-12-31", {"welcome"}},
        EvaluationCase{"InvalidDateDropped", "before:2024-02-30", allButTrash},
        EvaluationCase{"AllClausesMustHold", "order is:unread -has:inline", {"welcome"}}),
    [](const testing::TestParamInfo<EvaluationCase>& info) { return info.param.name; });

TEST(SearchEvaluatorContextTest, DerivedTextsFollowTheRecord) {
    // One invoice record backs every derived text the context builds.
    EmailMessage message = fixtureMessages()["invoice"];
    SearchEvaluator::MessageContext context(message);
    // The header lookup ignores case: "bcc" finds the header stored as "BCC". A header the record
    // lacks yields nullopt.
    EXPECT_EQ(context.header("bcc"), "eve@example.com");
    EXPECT_EQ(context.header("message-id"), std::nullopt);
    // The expected text is lower-cased and joined by spaces: From, subject, recipients, the
    // rendered Cc, Bcc, Reply-To, the preview, the attachment names, and finally the tags.
    EXPECT_EQ(context.resolveSearchText(),
              "bob@example.com invoice someone@example.com dave dave@example.com no address eve@example.com "
              "support@example.com preview only invoice.pdf sig.png order");
    EXPECT_TRUE(context.matchesAddress(SearchQuery::AddressFields::all, "dave dave@example.com"));
    EXPECT_FALSE(context.matchesAddress(SearchQuery::AddressFields::from, "dave"));
}

TEST(SearchEvaluatorContextTest, RendersAddressLists) {
    // An entry with a name renders as "Name <address>", and one with an empty name as the bare
    // address. Entries are joined by ", ", and an empty list renders as an empty string.
    EXPECT_EQ(SearchEvaluator::addressListText({{"Jane Doe", "jane@example.com"}, {"", "bob@example.com"}}),
              "Jane Doe <jane@example.com>, bob@example.com");
    EXPECT_EQ(SearchEvaluator::addressListText({}), "");
}

/// A record built in one fixed buffer and destroyed in place: the next one lands at the very same
/// address, while each gets its own ownership block, as with records freed and reallocated.
MessagePtr recordInFixedBuffer(const EmailMessage& message) {
    // All records share one static buffer. The deleter only runs the destructor, never freeing
    // memory, so callers must let the previous record go before asking for the next, as the test
    // does with reset.
    alignas(EmailMessage) static unsigned char buffer[sizeof(EmailMessage)];
    auto* record = new (buffer) EmailMessage(message);
    return MessagePtr(record, [](const EmailMessage* dead) { dead->~EmailMessage(); });
}

TEST(SearchTextCacheTest, NewRecordAtAReusedAddressGetsItsOwnTexts) {
    EmailMessage message = fixtureMessages()["welcome"];
    SearchQuery weekly = SearchQuery::parse("weekly from:jane");
    SearchQuery monthly = SearchQuery::parse("monthly from:john");

    // The first evaluation can leave texts cached for this address.
    MessagePtr first = recordInFixedBuffer(message);
    const EmailMessage* address = first.get();
    EXPECT_TRUE(SearchEvaluator::matchesQuery(weekly, first));
    first.reset();

    message.subject = "Monthly Report";
    message.headers["From"] = "John <john@example.com>";
    MessagePtr second = recordInFixedBuffer(message);
    // The ASSERT confirms that the new record really reuses the address, otherwise the check below
    // would prove nothing.
    ASSERT_EQ(second.get(), address);
    // The changed subject and From must be seen: texts cached for the earlier record at this
    // address must not be reused.
    EXPECT_FALSE(SearchEvaluator::matchesQuery(weekly, second));
    EXPECT_TRUE(SearchEvaluator::matchesQuery(monthly, second));
}

TEST(SearchTextCacheTest, PointerOwningNothingIsNotCached) {
    alignas(EmailMessage) static unsigned char buffer[sizeof(EmailMessage)];
    EmailMessage message = fixtureMessages()["welcome"];
    SearchQuery weekly = SearchQuery::parse("weekly");

    auto* first = new (buffer) EmailMessage(message);
    // The aliasing constructor with an empty MessagePtr gives a non-null pointer that owns
    // nothing. Evaluation through it must not leave texts that a later record at the same address
    // would pick up.
    EXPECT_TRUE(SearchEvaluator::matchesQuery(weekly, MessagePtr(MessagePtr(), first)));
    first->~EmailMessage();

    message.subject = "Monthly Report";
    auto* second = new (buffer) EmailMessage(message);
    // The same address now holds a record with a new subject, and "weekly" must no longer match
    // it.
    EXPECT_FALSE(SearchEvaluator::matchesQuery(weekly, MessagePtr(MessagePtr(), second)));
    second->~EmailMessage();
}

TEST(SearchTextCacheTest, ChangedCopyIsSeenAsItIsNow) {
    auto original = std::make_shared<const EmailMessage>(fixtureMessages()["receipt"]);
    SearchQuery query = SearchQuery::parse("shipped");
    EXPECT_FALSE(SearchEvaluator::matchesQuery(query, MessagePtr(original)));
    // The copy is a separate record with its own tag, so the original's texts must neither answer
    // for it nor take on its tag.
    EmailMessage changed = *original;
    changed.setTags({"shipped"});
    EXPECT_TRUE(
        SearchEvaluator::matchesQuery(query, MessagePtr(std::make_shared<const EmailMessage>(changed))));
    // The original still lacks the tag after the changed copy was evaluated.
    EXPECT_FALSE(SearchEvaluator::matchesQuery(query, MessagePtr(original)));
}

TEST(SearchTextCacheTest, PointerSharingALightRecordsOwnershipGetsItsOwnTexts) {
    // A light record remembers its texts in its ownership block, which an aliasing pointer shares.
    const EmailMessage welcome = fixtureMessages()["welcome"];
    const EmailMessage receipt = fixtureMessages()["receipt"];
    MessagePtr light = LightRecord::make(welcome, "", nullptr);
    // The alias shares the light record's ownership block but points at receipt, so it must be
    // judged by receipt's own fields.
    MessagePtr alias(light, &receipt);
    for (const char* text : {"weekly", "big", "order", "from:jane"}) {
        SCOPED_TRACE(text);
        SearchQuery query = SearchQuery::parse(text);
        // Two rounds: the second reads whatever the first stored.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(SearchEvaluator::matchesQuery(query, light),
                      SearchEvaluator::matchesQuery(query, welcome));
            EXPECT_EQ(SearchEvaluator::matchesQuery(query, alias),
                      SearchEvaluator::matchesQuery(query, receipt));
        }
    }
}

TEST(SearchTextCacheTest, ConcurrentEvaluationsAgree) {
    std::vector<MessagePtr> records;
    for (const auto& [name, message] : fixtureMessages())
        records.push_back(std::make_shared<const EmailMessage>(message));
    // The expected answers come once from the plain records. Then 8 threads each check the 4
    // shared records 200 times, counting every disagreement.
    SearchQuery query = SearchQuery::parse("order -addressed:bob");
    std::vector<bool> expected;
    for (const EmailMessage* message :
         {records[0].get(), records[1].get(), records[2].get(), records[3].get()})
        expected.push_back(SearchEvaluator::matchesQuery(query, *message));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                for (std::size_t i = 0; i < records.size(); ++i) {
                    if (SearchEvaluator::matchesQuery(query, records[i]) != expected[i])
                        ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace postlark

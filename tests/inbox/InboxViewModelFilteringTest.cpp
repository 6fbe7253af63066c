// InboxViewModelFilteringTest.cpp - scope, search, unread-only filter and the texts derived from them.
#include "InboxFixture.hpp"
#include "inbox/InboxPreferences.hpp"

namespace postlark {
namespace {

class Filtering : public testing::InboxFixture {
protected:
    /// A model showing mailbox "a" with the given messages, plus any other mailboxes.
    InboxViewModel& showing(std::vector<MessagePtr> messages, std::vector<Mailbox> others = {}) {
        // Builds a fresh model from the fixture, installs mailbox "a" ahead of any others and only
        // then selects "a", so the selection names a mailbox the model already holds.
        InboxViewModel& model = makeModel();
        std::vector<Mailbox> boxes{Mailbox{"a", std::move(messages)}};
        boxes.insert(boxes.end(), others.begin(), others.end());
        model.setMailboxes(std::move(boxes));
        model.setSelectedMailboxID(std::string("a"));
        return model;
    }

    // Keeps the order of the list, so an EXPECT_EQ on the result checks both which messages are
    // shown and the order they are shown in, and failures print readable subjects.
    static std::vector<std::string> subjects(const std::vector<MessagePtr>& messages) {
        std::vector<std::string> list;
        for (const MessagePtr& message : messages)
            list.push_back(message->subject);
        return list;
    }
};

// Mailboxes are loaded but none is selected, so the list is empty and the title and prompt fall
// back to their generic texts.
TEST_F(Filtering, NothingSelected) {
    InboxViewModel& model = makeModel();
    model.setMailboxes({Mailbox{"a", {record("a", "x", 1)}}});
    EXPECT_TRUE(model.currentMessages().empty());
    EXPECT_EQ(model.listTitle(), "Messages");
    EXPECT_EQ(model.searchPrompt(), "Search emails\u2026");
}

/// A search text and the subjects it leaves, over one fixed mailbox.
struct SearchCase {
    const char* name;
    std::string searchText;
    std::vector<std::string> shown;
};

// Lets googletest print a failing row by its name rather than as raw struct bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class Search : public Filtering, public ::testing::WithParamInterface<SearchCase> {};

// The five records are given in descending order of their third argument, and every row's expected
// subjects keep that same order, so filtering never reorders the scope.
TEST_P(Search, ShowsTheMatchingMessagesInScopeOrder) {
    // Only the first message has these headers, so a search on the header name and one on its
    // value each leave just "Quarterly Report".
    auto withHeaders = [](EmailMessage& m) { m.headers = {{"Subject", "-"}, {"X-Mailer", "Pigeon"}}; };
    // The "WordInsideBold" and "TagTextDoesNotMatchThroughHTML" rows show that an HTML-only body
    // is searched as text with its tags removed: "bold" matches, "<b>bold" does not.
    auto htmlOnly = [](EmailMessage& m) { m.htmlBody = "<p>a <b>bold</b> word</p>"; };
    // The "PlainTextBodyAlone" row expects "hidden" to match nothing, so once plainTextBody is
    // set, the other two bodies are not searched.
    auto plainWins = [](EmailMessage& m) {
        m.plainTextBody = "plain";
        m.textBody = "hidden text";
        m.htmlBody = "<p>hidden html</p>";
    };
    // The mixed-case file name is matched by the lower-case "invoice.pdf" row, so attachment names
    // are compared without regard to case.
    auto attached = [](EmailMessage& m) {
        EmailAttachment attachment;
        attachment.fileName = "Invoice.PDF";
        m.attachments = {attachment};
    };
    // "report   boss" leaves only the last message: the run of spaces splits it into two terms,
    // and each term must match somewhere. "report" matches the subject and "boss" matches the
    // recipient, while "Quarterly Report" has no "boss".
    InboxViewModel& model = showing({
        record("a", "Quarterly Report", 50, false, {"finance"}, withHeaders),
        record("a", "html only", 40, false, {}, htmlOnly),
        record("a", "plain wins", 30, false, {}, plainWins),
        record("a", "files", 20, false, {}, attached),
        record("a", "report summary", 10, false, {},
               [](EmailMessage& m) { m.recipients = {"boss@corp.example"}; }),
    });
    model.setSearchText(GetParam().searchText);
    EXPECT_EQ(subjects(model.currentMessages()), GetParam().shown);
}

// The lambda turns each row's name into the test-name suffix, so names must stay unique
// identifiers. Quoted "report" finds nothing, which shows quotes are part of the term; "finance"
// exists only as a tag.
INSTANTIATE_TEST_SUITE_P(
    Rows, Search,
    ::testing::Values(SearchCase{"OnlySpacesKeepsTheScope",
                                 "   ",
                                 {"Quarterly Report", "html only", "plain wins", "files", "report summary"}},
                      SearchCase{"CapitalsMatchLowerCase", "REPORT", {"Quarterly Report", "report summary"}},
                      SearchCase{"BothTermsInDifferentFields", "report   boss", {"report summary"}},
                      SearchCase{"HeaderName", "x-mailer", {"Quarterly Report"}},
                      SearchCase{"HeaderValue", "pigeon", {"Quarterly Report"}},
                      SearchCase{"WordInsideBold", "bold", {"html only"}},
                      SearchCase{"TagTextDoesNotMatchThroughHTML", "<b>bold", {}},
                      SearchCase{"PlainTextBodyAlone", "hidden", {}},
                      SearchCase{"AttachmentName", "invoice.pdf", {"files"}},
                      SearchCase{"TagsAreNotSearched", "finance", {}},
                      SearchCase{"QuotesAreOrdinary", "\"report\"", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// With the search emptied, filteredMessages holds nothing and currentMessages falls back to the
// whole scope, in its original order.
TEST_F(Filtering, EmptyingTheSearchShowsTheScopeAgain) {
    InboxViewModel& model = showing({record("a", "one", 2), record("a", "two", 1)});
    model.setSearchText("one");
    EXPECT_EQ(subjects(model.currentMessages()), std::vector<std::string>{"one"});
    model.setSearchText("");
    EXPECT_TRUE(model.filteredMessages().empty());
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"one", "two"}));
}

// Tag lookup ignores case but is exact, so "deployment" is left out, and it spans every mailbox
// including .Trash. a-same and b-same share the value 20 yet come in mailbox order.
TEST_F(Filtering, MessagesWithTagAcrossMailboxesStableAndExact) {
    InboxViewModel& model = makeModel();
    model.setMailboxes({
        Mailbox{"a",
                {record("a", "a-new", 30, false, {"Deploy"}), record("a", "a-same", 20, false, {"deploy"})}},
        Mailbox{"b",
                {record("b", "b-same", 20, false, {"deploy"}),
                 record("b", "b-other", 25, false, {"deployment"})}},
        Mailbox{".Trash", {record(".Trash", "trashed", 5, false, {"DEPLOY"})}},
    });
    EXPECT_EQ(subjects(model.messagesWithTag("dEpLoY")),
              (std::vector<std::string>{"a-new", "a-same", "b-same", "trashed"}));
    // The counts are recomputed from the loaded messages. "deploy" becomes 4, because four
    // messages carry it in some case. "gone" is dropped because no message carries it.
    EXPECT_EQ(model.reconcileTagCounts({{"deploy", 5}, {"deployment", 1}, {"gone", 3}}),
              (std::map<std::string, std::int64_t>{{"deploy", 4}, {"deployment", 1}}));
}

// The third argument of record marks the first message as read. The filter is checked three times:
// when the focus gets hidden, when the focus stays shown, and when nothing is left to show.
TEST_F(Filtering, UnreadOnlyFilter) {
    MessagePtr read = record("a", "read", 30, true);
    MessagePtr unreadNew = record("a", "unread new", 20);
    MessagePtr unreadOld = record("a", "unread old", 10);
    InboxViewModel& model = showing({read, unreadNew, unreadOld});

    model.setSelectedMessageID(read->id);
    model.setSelectedMessageIDs({read->id, unreadOld->id});
    // Hiding the focused read message moves focus to "unread new", the first shown message. The
    // multi-selection is cleared entirely, even though unreadOld in it is still shown.
    model.setShowUnreadOnly(true);
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"unread new", "unread old"}));
    EXPECT_EQ(model.selectedMessageID(), unreadNew->id) << "a hidden focus moves to the first shown";
    EXPECT_TRUE(model.selectedMessageIDs().empty());

    model.setShowUnreadOnly(false);
    model.setSelectedMessageID(unreadOld->id);
    model.setSelectedMessageIDs({unreadOld->id});
    model.setShowUnreadOnly(true);
    EXPECT_EQ(model.selectedMessageID(), unreadOld->id) << "a shown focus stays";
    EXPECT_EQ(model.selectedMessageIDs().size(), 1u);

    model.setMailboxes({Mailbox{"a", {read}}});
    // Switching off first makes the next call a real change from false to true against the new
    // list, which holds only a read message.
    model.setShowUnreadOnly(false);
    model.setShowUnreadOnly(true);
    EXPECT_FALSE(model.selectedMessageID()) << "nothing unread: no focus";
}

// With no multi-selection, selectedMessages returns the focus, which starts on the first shown
// message.
TEST_F(Filtering, SelectedMessagesFallBackToTheFocus) {
    MessagePtr read = record("a", "read", 30, true);
    MessagePtr unread = record("a", "unread", 20);
    InboxViewModel& model = showing({read, unread});
    EXPECT_EQ(subjects(model.selectedMessages()), std::vector<std::string>{"read"}) << "first shown";
    model.setShowUnreadOnly(true);
    // The only selected id is hidden by the unread filter, so the result falls back to the focused
    // "unread".
    model.setSelectedMessageIDs({read->id});
    model.setSelectedMessageID(unread->id);
    EXPECT_EQ(subjects(model.selectedMessages()), std::vector<std::string>{"unread"});
    model.setMailboxes({Mailbox{"a", {}}});
    EXPECT_TRUE(model.selectedMessages().empty());
}

// Small selections scan the list, large ones (and any once the location map exists) look their ids up:
// either way the selected messages of the list come in list order, and only those.
TEST_F(Filtering, SelectedMessagesComeInListOrderAtAnySize) {
    // The third argument falls as i rises (1000 down to 801), so the list order equals the index
    // order and subject "i" sits at position i.
    std::vector<MessagePtr> listed;
    for (int i = 0; i < 200; ++i)
        listed.push_back(record("a", std::to_string(i), 1000 - i));
    MessagePtr elsewhere = record("b", "elsewhere", 5);
    InboxViewModel& model = showing(listed, {Mailbox{"b", {elsewhere}}});
    // Sizes 3, 90 and 3 again check a small selection both before and after a large one.
    for (std::size_t count : {std::size_t(3), std::size_t(90), std::size_t(3)}) {
        SCOPED_TRACE(count);
        // An id that no loaded message has must simply be ignored.
        std::set<UUID> ids{UUID::random()}; // not loaded
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i) {
            // Picks the odd positions: for count 3 these are positions 1, 3 and 5, giving subjects
            // "1", "3" and "5". std::set orders by UUID, not by list order, so the result must be
            // reordered to match the list.
            ids.insert(listed[2 * i + 1]->id);
            expected.push_back(listed[2 * i + 1]->subject);
        }
        model.setSelectedMessageIDs(ids);
        EXPECT_EQ(subjects(model.selectedMessages()), expected);
        ids.insert(elsewhere->id);
        model.setSelectedMessageIDs(ids);
        EXPECT_EQ(subjects(model.selectedMessages()), expected) << "another mailbox's message is not listed";
    }
    // The selection is still "1", "3" and "5" plus the stray ids. Of those three, only "1"
    // contains the text "1", so the filtered list keeps just it.
    model.setSearchText("1");
    EXPECT_EQ(subjects(model.selectedMessages()), std::vector<std::string>{"1"}) << "a filtered list";
}

// The trash mailbox is titled "Trash" rather than ".Trash", and an active tag takes over both the
// title and the prompt.
TEST_F(Filtering, TitlesAndConfirmationTexts) {
    InboxViewModel& model = makeModel();
    model.setMailboxes({Mailbox{".Trash", {}}});
    model.setSelectedMailboxID(std::string(".Trash"));
    EXPECT_EQ(model.listTitle(), "Trash");
    EXPECT_EQ(model.searchPrompt(), "Search in Trash");
    model.setActiveTag(std::string("ci"));
    EXPECT_EQ(model.listTitle(), "ci");
    EXPECT_EQ(model.searchPrompt(), "Search in ci");

    model.setDeleteConfirmationMailboxName("Inbox");
    // Zero takes the plural "messages" like two does; only one takes the singular. The permanent
    // form uses different wording and adds a warning.
    for (const auto& [count, permanent, text] : std::vector<std::tuple<int, bool, std::string>>{
             {0, false, "Delete all 0 messages in Inbox?"},
             {1, false, "Delete all 1 message in Inbox?"},
             {2, true, "Permanently delete 2 messages in Inbox? This cannot be undone."}}) {
        model.setDeleteConfirmationCount(count);
        model.setDeleteConfirmationIsPermanent(permanent);
        EXPECT_EQ(model.deleteConfirmationMessage(), text);
    }
}

// With decoding on, only the body is decoded. The header's "=3D" is kept, the soft break "=\r\n"
// vanishes and "=C3=A9" becomes the two bytes of é. rawContent itself never changes.
TEST_F(Filtering, RawDisplayTextFollowsThePreference) {
    InboxViewModel& model = makeModel();
    const std::string source =
        "Subject: =3D\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9=\r\nbar";
    model.setRawContent(source);
    model.preferences().setDecodeQuotedPrintableInRaw(true);
    EXPECT_EQ(model.rawDisplayText(),
              "Subject: =3D\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf\xC3\xA9"
              "bar");
    model.preferences().setDecodeQuotedPrintableInRaw(false);
    EXPECT_EQ(model.rawDisplayText(), source);
    EXPECT_EQ(model.rawContent(), source);
}

// Every seventh index matches. Indices 0 to 4998 step 7 give 714 + 1 = 715 matches, the last being
// 4998 = 7 × 714. The descending third argument keeps index order.
TEST_F(Filtering, LargeScopeSearchesInParallelWithTheSameResult) {
    std::vector<MessagePtr> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(record("a", (i % 7 == 0 ? "match " : "other ") + std::to_string(i), 5000 - i));
    InboxViewModel& model = showing(many);
    model.setSearchText("match");
    ASSERT_EQ(model.currentMessages().size(), 715u);
    EXPECT_EQ(model.currentMessages().front()->subject, "match 0");
    EXPECT_EQ(model.currentMessages().back()->subject, "match 4998");
}

TEST_F(Filtering, StoredMessagesNotIndexedYetAreSearchedOffTheWindowsThreadAndJoinInListOrder) {
    // A listing record of the store: a size, no bodies (reading them would wait for the store).
    auto listed = [](const std::string& subject, double at) {
        // Setting size to 4096 without bodies makes the record a listing record whose text is not
        // yet known.
        return record("a", subject, at, false, {}, [](EmailMessage& message) { message.size = 4096; });
    };
    // Builds a fresh set of records on each call, so the later setMailboxes starts from records
    // with no kept text.
    auto messages = [&] {
        return std::vector<MessagePtr>{record("a", "needle small", 4), listed("needle listed", 3),
                                       record("a", "plain", 2), listed("other listed", 1)};
    };
    InboxViewModel& model = showing(messages());
    model.setSearchText("needle");
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"needle small"}))
        << "a listed message's text is not made while the caller waits";
    // ASSERT_TRUE stops the test if the background result never arrives. The late match then joins
    // in list order, behind "needle small".
    ASSERT_TRUE(processEventsUntil([&] { return model.currentMessages().size() == 2; }));
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"needle small", "needle listed"}));

    model.setSearchText("listed");
    // Both listed records answer the "listed" search at once, so the text made during the "needle"
    // search was kept for each of them.
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"needle listed", "other listed"}))
        << "its text kept, a listed message answers at once";

    // A late answer of an older search never joins a newer one.
    model.setMailboxes({Mailbox{"a", messages()}});
    // "plain" replaces "needle" before any background answer can land; after waiting, only the
    // "plain" result is shown.
    model.setSearchText("needle");
    model.setSearchText("plain");
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(subjects(model.currentMessages()), (std::vector<std::string>{"plain"}));
}

} // namespace
} // namespace postlark

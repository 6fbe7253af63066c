// InboxViewModelLoadingTest.cpp - loading mailboxes from a real store and keeping the selection sensible.
#include "InboxFixture.hpp"

#include "e2e/HTTPTestClient.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageReadState.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorageTestSupport.hpp"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

namespace postlark {
namespace {

using Loading = testing::InboxFixture;

// Returns the mailbox names in the model's order, so comparisons check both which mailboxes exist
// and their order.
std::vector<std::string> names(const InboxViewModel& model) {
    std::vector<std::string> list;
    for (const Mailbox& mailbox : model.mailboxes())
        list.push_back(mailbox.name);
    return list;
}

TEST_F(Loading, EmptyStoreLeavesEverythingEmpty) {
    InboxViewModel& model = makeModel();
    EXPECT_TRUE(model.mailboxes().empty());
    EXPECT_TRUE(model.tagCounts().empty());
    EXPECT_FALSE(model.selectedMailboxID());
    EXPECT_FALSE(model.selectedMessageID());
    EXPECT_EQ(model.rawContent(), "");
}

// All messages share one Date header, yet "newer in A" is opened, so the tie goes to the message
// stored later. Trash is listed last. Opening a message marks it read, and older stays unread.
TEST_F(Loading, FirstRefreshSelectsTheFirstMailboxAndOpensItsNewestMessage) {
    InboxViewModel& model = makeModel();
    storeMessage("b", "in b", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr older = storeMessage("A", "older in A", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr newer = storeMessage("A", "newer in A", "Mon, 1 Jan 2024 10:00:00 +0000");
    storage().moveToTrash(*storeMessage("b", "trashed", "Mon, 1 Jan 2024 10:00:00 +0000"));
    await(model.refresh());
    EXPECT_EQ(names(model), (std::vector<std::string>{"A", "b", ".Trash"}));
    EXPECT_EQ(model.selectedMailboxID(), "A");
    EXPECT_EQ(model.selectedMessageID(), newer->id);
    EXPECT_TRUE(stored(newer)->isRead);
    EXPECT_FALSE(stored(older)->isRead);
    EXPECT_NE(model.rawContent().find("Subject: newer in A"), std::string::npos);
}

TEST_F(Loading, TrashAloneIsSelected) {
    makeModel();
    storage().moveToTrash(*storeMessage("a", "gone", "Mon, 1 Jan 2024 10:00:00 +0000"));
    // The store lists a known folder even when empty: remove it and start afresh on the same root.
    std::filesystem::remove(storage().rootPath() / "a");
    InboxViewModel& fresh = makeModel();
    EXPECT_EQ(fresh.selectedMailboxID(), ".Trash");
}

TEST_F(Loading, FocusMovesToTheNewestWhenTheFocusedMessageIsDeleted) {
    InboxViewModel& model = makeModel();
    for (const char* subject : {"older", "middle", "newest"})
        storeMessage("a", subject, "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());
    const std::vector<MessagePtr> list = model.mailboxes()[0].messages;
    // The message stored last comes first in the list.
    const MessagePtr newest = list[0], middle = list[1], older = list[2];
    model.setSelectedMessageID(middle->id);
    storage().deletePermanently(*middle);
    await(model.refresh());
    // Deleting the focused middle message moves focus to the first (newest) message, not to the
    // neighbouring older one.
    EXPECT_EQ(model.selectedMessageID(), newest->id);
    storage().deletePermanently(*newest);
    storage().deletePermanently(*older);
    await(model.refresh());
    EXPECT_FALSE(model.selectedMessageID());
}

TEST_F(Loading, VanishedMailboxKeepsItsNameAndEmptiesTheSelection) {
    InboxViewModel& model = makeModel();
    storeMessage("a", "first", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr kept = storeMessage("b", "other", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());
    model.setSelectedMailboxID(std::string("a"));
    await(model.refresh());
    // value() throws if the earlier refresh left no focus, so this line also checks that a focus
    // exists.
    model.setSelectedMessageIDs({model.selectedMessageID().value()});
    storage().deleteMailbox("a");
    await(model.refresh());
    // The vanished mailbox's id is kept, while focus, multi-selection and raw text are all
    // cleared.
    EXPECT_EQ(model.selectedMailboxID(), "a");
    EXPECT_FALSE(model.selectedMessageID());
    EXPECT_TRUE(model.selectedMessageIDs().empty());
    EXPECT_EQ(model.rawContent(), "");
    EXPECT_EQ(names(model), std::vector<std::string>{"b"});
}

TEST_F(Loading, TagFilterFollowsTheStoresSpellingAndEndsWithItsLastMessage) {
    InboxViewModel& model = makeModel();
    MessagePtr message = storeMessage("a", "tagged", "Mon, 1 Jan 2024 10:00:00 +0000");
    storage().setTags(*message, {"urgent"});
    await(model.refresh());
    // The tag is set in a different case; after the refresh it takes the store's spelling,
    // "urgent".
    model.setActiveTag(std::string("URGENT"));
    model.setSelectedMailboxID(std::nullopt);
    await(model.refresh());
    EXPECT_EQ(model.activeTag(), "urgent");
    EXPECT_FALSE(model.selectedMailboxID());

    // stored(message) is passed instead of message because setTags above changed the stored
    // record. Once the last tagged message loses the tag, the filter ends and mailbox "a" is
    // selected.
    storage().setTags(*stored(message), {});
    await(model.refresh());
    EXPECT_FALSE(model.activeTag());
    EXPECT_EQ(model.selectedMailboxID(), "a");
}

TEST_F(Loading, TagCountsAreRecountedFromTheLoadedMessages) {
    InboxViewModel& model = makeModel();
    storage().setTags(*storeMessage("a", "one", "Mon, 1 Jan 2024 10:00:00 +0000"), {"Release"});
    storage().setTags(*storeMessage("b", "two", "Mon, 1 Jan 2024 10:00:00 +0000"), {"release"});
    await(model.refresh());
    ASSERT_EQ(model.tagCounts().size(), 1u);
    // "Release" and "release" fold into one tag counted twice.
    EXPECT_EQ(model.tagCounts().begin()->second, 2);
}

TEST_F(Loading, FocusHiddenBySearchStaysFocused) {
    InboxViewModel& model = makeModel();
    MessagePtr hidden = storeMessage("a", "apples", "Mon, 1 Jan 2024 10:00:00 +0000");
    storeMessage("a", "pears", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());
    model.setSelectedMessageID(hidden->id);
    model.setSearchText("pears");
    await(model.refresh());
    // A refresh keeps a focus that search hides, unlike the unread-only filter, which moves it.
    EXPECT_EQ(model.selectedMessageID(), hidden->id);
}

TEST_F(Loading, MailboxSelectionReaction) {
    InboxViewModel& model = makeModel();
    MessagePtr message = storeMessage("a", "one", "Mon, 1 Jan 2024 10:00:00 +0000");
    storeMessage("b", "two", "Mon, 1 Jan 2024 10:00:00 +0000");
    storage().setTags(*message, {"t"});
    await(model.refresh());
    model.setSelectedMessageIDs({message->id});
    model.setSelectedMailboxID(std::string("a"));
    // Re-selecting the mailbox already shown clears nothing.
    EXPECT_EQ(model.selectedMessageIDs().size(), 1u) << "the same name clears nothing";

    model.setActiveTag(std::string("t"));
    model.setSelectedMailboxID(std::nullopt);
    EXPECT_EQ(model.activeTag(), "t") << "no mailbox keeps the tag filter";
    EXPECT_TRUE(model.selectedMessageIDs().empty());
    model.setSelectedMailboxID(std::string("b"));
    EXPECT_FALSE(model.activeTag()) << "choosing a mailbox ends the tag filter";
}

TEST_F(Loading, RawSourceReadFailuresAndStrayBytes) {
    InboxViewModel& model = makeModel();
    MessagePtr message = storeMessage("a", "bytes", "Mon, 1 Jan 2024 10:00:00 +0000", {}, "caf\xFF\r\n");
    await(model.refresh());
    // The stray 0xFF byte is shown as U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_NE(model.rawContent().find("caf\xEF\xBF\xBD"), std::string::npos);

    std::filesystem::remove(storage().rawPath(*message));
    await(model.loadSelectedMessage());
    // A missing raw file shows the system error text in place of the source.
    EXPECT_EQ(model.rawContent(), "Unable to load raw contents: No such file or directory");
}

TEST_F(Loading, OverlappingRefreshesCoalesce) {
    InboxViewModel& model = makeModel();
    storeMessage("a", "one", "Mon, 1 Jan 2024 10:00:00 +0000");
    // Three callers at once: the first starts a refresh, the others share the one queued after it;
    // each resumes only after a refresh begun after its call, so all see the message.
    auto first = model.refresh();
    auto second = model.refresh();
    auto third = model.refresh();
    // The tasks are awaited out of order, and every one must still finish.
    await(std::move(third));
    EXPECT_EQ(names(model), std::vector<std::string>{"a"});
    await(std::move(first));
    await(std::move(second));
}

TEST_F(Loading, TheStoreCountsAsLoadedOnlyOnceItsFirstListingIsShown) {
    // The message is written through a separate storage object before the model exists, so the
    // model's first refresh has something real to show.
    EmailStorage(folders.path() / "store")
        .store("Subject: stored\r\n\r\nbody\r\n", "a@example.com", {"b@example.com"}, "inbox");
    InboxViewModel& model = makeModelBeforeItsLoad();
    QSignalSpy loaded(&model, &InboxViewModel::hasLoadedMailboxesChanged);
    EXPECT_FALSE(model.hasLoadedMailboxes()) << "an empty list is no answer yet";
    await(model.refresh());
    EXPECT_TRUE(model.hasLoadedMailboxes());
    EXPECT_FALSE(model.scope().currentMessages().empty()) << "the list already shows the store then";
    await(model.refresh());
    // QSignalSpy counts each emission, so exactly one shows that the flag flips once and later
    // reloads leave it alone.
    EXPECT_EQ(loaded.count(), 1) << "later reloads change nothing";
}

TEST_F(Loading, AnotherMessageWithTheSameSourceStillAnnouncesItsSource) {
    InboxViewModel& model = makeModel();
    const std::string raw = "From: a@example.com\r\nSubject: twice\r\n\r\nsame bytes\r\n";
    MessagePtr first = storage().store(raw, "a@example.com", {"b@example.com"}, "inbox");
    MessagePtr second = storage().store(raw, "a@example.com", {"b@example.com"}, "inbox");
    await(model.refresh());
    model.setSelectedMessageID(first->id);
    await(model.loadSelectedMessage());
    ASSERT_EQ(model.rawContent(), raw);

    QSignalSpy changed(&model, &InboxViewModel::rawContentChanged);
    model.setSelectedMessageID(second->id);
    await(model.loadSelectedMessage());
    // The raw text is byte-for-byte the same, yet the change is announced because it now belongs
    // to a different message.
    EXPECT_EQ(changed.count(), 1) << "the raw pane learns that the text now belongs to the second message";
    await(model.loadSelectedMessage());
    EXPECT_EQ(changed.count(), 1) << "the same message again changes nothing";
}

TEST_F(Loading, AFocusedMessageASearchHidesKeepsItsSourceForWhenItShowsAgain) {
    InboxViewModel& model = makeModel();
    MessagePtr other = storeMessage("a", "other", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr focused = storeMessage("a", "focused", "Mon, 1 Jan 2024 11:00:00 +0000");
    await(model.refresh());
    await(model.readState().markAsRead({other, focused}));
    model.setSelectedMessageID(other->id);
    await(model.loadSelectedMessage());

    // A load the search overtakes: started before it, ending while the message is hidden.
    model.setSelectedMessageID(focused->id);
    QCoro::Task<> load = model.loadSelectedMessage();
    model.setSearchText("nothing matches this");
    // The search has hidden the focused message before the earlier load finishes.
    ASSERT_FALSE(model.scope().selectedMessage());
    await(std::move(load));
    EXPECT_EQ(model.rawContentMessageID(), focused->id);
    EXPECT_NE(model.rawContent().find("Subject: focused"), std::string::npos);

    // A load started while it is hidden (a refresh, an arrival) leaves its source alone.
    QSignalSpy changed(&model, &InboxViewModel::rawContentChanged);
    await(model.loadSelectedMessage());
    // No emission, and the stored source still belongs to the focused message.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.rawContentMessageID(), focused->id);
    model.setSearchText("");
    EXPECT_EQ(model.scope().selectedMessage()->id, focused->id);
}

// Refresh reads the disk: a mailbox copied in, a message folder removed and a record edited by hand
// show after it; focus and selection stay on the messages that still exist; the HTTP API lists the same.
TEST_F(Loading, RefreshReadsTheDisk) {
    InboxViewModel& model = makeModel();
    InboxBackend& backend = model.backend();
    backend.configuration.apiEnabled = true;
    // Port 0 lets the system choose a free port; boundPort then gives the one actually used.
    backend.configuration.apiPort = 0;
    backend.applyAPIConfiguration();
    ASSERT_TRUE(backend.isAPIRunning());
    const std::uint16_t apiPort = *backend.apiServer().boundPort();
    // Returns an empty set when the request fails or answers with anything but 200, so an empty
    // result covers both a missing mailbox and an empty one.
    auto listedOverAPI = [&](const std::string& mailbox) {
        ::postlark::testing::HTTPTestConnection connection(apiPort);
        connection.send(
            ::postlark::testing::httpRequest("GET", "/api/v1/mailboxes/" + mailbox + "/messages", apiPort));
        auto response = connection.read();
        std::set<std::string> ids;
        if (!response || response->status != 200)
            return ids;
        for (const auto& message : nlohmann::json::parse(response->body))
            ids.insert(message["id"].get<std::string>());
        return ids;
    };

    const MessagePtr edited = storeMessage("a", "edited", "Mon, 1 Jan 2024 10:00:00 +0000");
    const MessagePtr removed = storeMessage("a", "removed", "Mon, 1 Jan 2024 10:00:00 +0000");
    const MessagePtr focused = storeMessage("a", "focused", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());
    model.setSelectedMessageID(focused->id);
    model.setSelectedMessageIDs({focused->id, removed->id, edited->id});
    EXPECT_EQ(listedOverAPI("a").size(), 3u);

    // Another program at work on the same folders.
    const MessagePtr copied =
        EmailStorage(storage().rootPath()).store("Subject: copied in\r\n\r\nbody\r\n", "", {}, "copied");
    // Removing the folder that holds the raw file deletes the whole message.
    std::filesystem::remove_all(storage().rawPath(*removed).parent_path());
    const std::filesystem::path record = storage().rawPath(*edited).parent_path() / "metadata.json";
    nlohmann::json json = nlohmann::json::parse(testing::readFileText(record));
    json["subject"] = "edited on disk";
    testing::writeFileText(record, json.dump(2));

    await(model.reloadFromDisk());
    EXPECT_EQ(names(model), (std::vector<std::string>{"a", "copied"}));
    ASSERT_EQ(model.mailboxes()[0].messages.size(), 2u);
    EXPECT_EQ(model.mailboxes()[0].messages[0]->id, focused->id);
    EXPECT_EQ(model.mailboxes()[0].messages[1]->subject, "edited on disk");
    EXPECT_EQ(model.mailboxes()[1].messages.at(0)->id, copied->id);
    EXPECT_EQ(model.selectedMailboxID(), "a");
    EXPECT_EQ(model.selectedMessageID(), focused->id);
    // The removed message's id drops out of the selection; the two survivors stay selected.
    EXPECT_EQ(model.selectedMessageIDs(), (std::set<UUID>{focused->id, edited->id}));
    EXPECT_EQ(listedOverAPI("a"), (std::set<std::string>{focused->id.string(), edited->id.string()}));
    EXPECT_EQ(listedOverAPI("copied"), std::set<std::string>{copied->id.string()});

    // A mailbox folder removed by hand goes too, and with it the focus and the selection.
    std::filesystem::remove_all(storage().rootPath() / "a");
    // Mailbox "a" is now gone on disk, so its focus and selection are gone too, and the API lists
    // nothing for it.
    await(model.reloadFromDisk());
    EXPECT_EQ(names(model), std::vector<std::string>{"copied"});
    EXPECT_FALSE(model.selectedMessageID());
    EXPECT_TRUE(model.selectedMessageIDs().empty());
    EXPECT_TRUE(listedOverAPI("a").empty());
}

} // namespace
} // namespace postlark

// InboxViewModelReadStateTest.cpp - marking messages read and unread in the list and in the store.
#include "InboxFixture.hpp"

#include "inbox/ListScope.hpp"
#include "inbox/MessageReadState.hpp"
#include "store/LightRecord.hpp"

#include <filesystem>

namespace postlark {
namespace {

class ReadState : public testing::InboxFixture {
protected:
    /// Stores `count` unread messages in "a" and loads them; the newest is opened (so read).
    std::vector<MessagePtr> loaded(InboxViewModel& model, int count) {
        std::vector<MessagePtr> messages;
        for (int i = 0; i < count; ++i)
            messages.push_back(storeMessage("a", "m" + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000"));
        await(model.refresh());
        return messages;
    }
    bool storedRead(const MessagePtr& message) { return stored(message)->isRead; }
};

TEST_F(ReadState, MarkingSeveralReportsTheCountAndWritesEach) {
    InboxViewModel& model = makeModel();
    std::vector<MessagePtr> m = loaded(model, 4); // one is opened, so already read
    await(model.readState().markAsRead({m[0], m[1], m[2], m[3], m[0]}));
    EXPECT_EQ(model.statusMessage().value_or("-"), "Marked 3 messages as read");
    for (const MessagePtr& message : m)
        EXPECT_TRUE(storedRead(message));
}

TEST_F(ReadState, OnlyChangedMessagesCount) {
    InboxViewModel& model = makeModel();
    std::vector<MessagePtr> m = loaded(model, 5);
    await(model.readState().markAsUnread(m)); // four already unread, the opened one changes
    EXPECT_EQ(model.statusMessage(), "Marked 1 message as unread");
    await(model.readState().markMessageAsRead(m[0]));
    EXPECT_EQ(model.statusMessage(), "Marked as read");
    model.setStatusMessage(std::nullopt);
    await(model.readState().markMessageAsRead(m[0]));
    EXPECT_FALSE(model.statusMessage()) << "already read: no status line";
    await(model.readState().markAsUnread({}));
    EXPECT_FALSE(model.statusMessage());
}

TEST_F(ReadState, ChangedRecordsStayLightSoTheirBodiesAreReadFromDisk) {
    // A changed copy without the store's marks looked like a full record without bodies: the
    // viewer then showed an opened unread message as having no content.
    InboxViewModel& model = makeModel();
    loaded(model, 2);
    const MessagePtr before = model.mailboxes()[0].messages[1];
    ASSERT_TRUE(LightRecord::isLight(before));
    await(model.readState().markAsRead({before}));
    const MessagePtr after = model.mailboxes()[0].messages[1];
    EXPECT_TRUE(after->isRead);
    EXPECT_TRUE(LightRecord::isLight(after));
    EXPECT_EQ(LightRecord::root(after), LightRecord::root(before));
    ASSERT_TRUE(LightRecord::snippet(after));
    EXPECT_EQ(*LightRecord::snippet(after), *LightRecord::snippet(before));
}

TEST_F(ReadState, MessagesNoLongerLoadedAreSkipped) {
    InboxViewModel& model = makeModel();
    loaded(model, 2);
    MessagePtr unread = model.mailboxes()[0].messages[1];
    MessagePtr elsewhere = record("a", "not loaded", 1);
    await(model.readState().markAsRead({unread, elsewhere}));
    EXPECT_EQ(model.statusMessage(), "Marked 1 message as read");
}

TEST_F(ReadState, UnreadOnlyListKeepsOpenedMessagesUntilMarked) {
    InboxViewModel& model = makeModel();
    loaded(model, 3); // the newest is opened by the refresh, before the filter
    const std::vector<MessagePtr> m{model.mailboxes()[0].messages[2], model.mailboxes()[0].messages[1]};
    model.setShowUnreadOnly(true);
    ASSERT_EQ(model.selectedMessageID(), m[1]->id);
    await(model.loadSelectedMessage());
    EXPECT_TRUE(model.openedWhileUnreadOnly().contains(m[1]->id));
    EXPECT_TRUE(model.scope().selectedMessage()) << "opened: still listed";

    await(model.readState().markAsUnread({m[1]}));
    EXPECT_FALSE(model.openedWhileUnreadOnly().contains(m[1]->id));
    EXPECT_EQ(model.scope().currentMessages().size(), 2u) << "unread again, so listed";
    await(model.readState().markAsRead({m[1]}));
    EXPECT_EQ(model.scope().currentMessages().size(), 1u) << "marked read: leaves the list at once";
}

TEST_F(ReadState, OpeningWithoutTheFilterLeavesTheSetAlone) {
    InboxViewModel& model = makeModel();
    loaded(model, 2);
    EXPECT_TRUE(model.openedWhileUnreadOnly().empty());
}

TEST_F(ReadState, AFailedWriteStopsTheBatch) {
    InboxViewModel& model = makeModel();
    loaded(model, 4);
    // In list order, newest first: the first is opened; the other three are marked.
    const std::vector<MessagePtr> list = model.mailboxes()[0].messages;
    const std::vector<MessagePtr> m{list[1], list[2], list[3]};
    // The second message's folder is removed behind the store's back: its write fails.
    std::filesystem::remove_all(storage().rawPath(*m[1]).parent_path());
    await(model.readState().markAsRead(m));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_EQ(model.statusMessage()->rfind("Failed to mark messages as read: ", 0), 0u)
        << *model.statusMessage();
    EXPECT_TRUE(storedRead(m[0]));
    EXPECT_FALSE(storedRead(m[2]));
    EXPECT_TRUE(model.mailboxes()[0].messages[2]->isRead) << "the list keeps the change";
}

TEST_F(ReadState, MarkAllAsReadTakesTheTagScopeAndIgnoresTheSearch) {
    InboxViewModel& model = makeModel();
    MessagePtr tagged = storeMessage("a", "tagged", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr trashed = storeMessage("b", "trashed", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr plain = storeMessage("a", "plain", "Mon, 1 Jan 2024 10:00:00 +0000");
    storage().setTags(*tagged, {"ci"});
    storage().setTags(*trashed, {"CI"});
    storage().moveToTrash(*stored(trashed));
    await(model.refresh()); // opens "plain"
    model.setActiveTag(std::string("ci"));
    model.setSearchText("nothing matches this");
    await(model.readState().markAllAsRead());
    EXPECT_EQ(model.statusMessage(), "Marked 2 messages as read");
    EXPECT_TRUE(storedRead(tagged));
    EXPECT_TRUE(storedRead(trashed));
}

TEST_F(ReadState, LocateFindsLoadedMessagesAfterStructuralChanges) {
    InboxViewModel& model = makeModel();
    MessagePtr first = record("a", "first", 2);
    MessagePtr second = record("b", "second", 1);
    model.setMailboxes({Mailbox{"a", {first}}, Mailbox{"b", {second}}});
    EXPECT_EQ(model.locateMessage(second->id), (InboxViewModel::MessageLocation{1, 0}));
    model.modifyMailboxes([](std::vector<Mailbox>& boxes) { std::swap(boxes[0], boxes[1]); });
    EXPECT_EQ(model.locateMessage(second->id), (InboxViewModel::MessageLocation{0, 0}));
    EXPECT_FALSE(model.locateMessage(UUID()));
}

TEST_F(ReadState, LocateByRecordFindsTheRecordOrItsIdAfterStructuralChanges) {
    InboxViewModel& model = makeModel();
    MessagePtr first = record("a", "first", 2);
    MessagePtr second = record("b", "second", 1);
    MessagePtr stranger = record("c", "stranger", 3);
    model.setMailboxes({Mailbox{"a", {first}}, Mailbox{"b", {second}}});
    // An older copy of a listed message (a caller's stale record) is found by its id.
    auto staleCopy = std::make_shared<const EmailMessage>(*second);
    EXPECT_EQ(model.locateMessage(second), (InboxViewModel::MessageLocation{1, 0}));
    model.modifyMailboxes([](std::vector<Mailbox>& boxes) { std::swap(boxes[0], boxes[1]); });
    EXPECT_EQ(model.locateMessage(second), (InboxViewModel::MessageLocation{0, 0}));
    EXPECT_EQ(model.locateMessage(MessagePtr(staleCopy)), (InboxViewModel::MessageLocation{0, 0}));
    EXPECT_EQ(model.locateMessage(first), (InboxViewModel::MessageLocation{1, 0}));
    EXPECT_FALSE(model.locateMessage(stranger));
    // Once lookups by id have built the map, records are found through it.
    EXPECT_TRUE(model.locateMessage(first->id));
    EXPECT_EQ(model.locateMessage(first), (InboxViewModel::MessageLocation{1, 0}));
    EXPECT_FALSE(model.locateMessage(stranger));
}

} // namespace
} // namespace postlark

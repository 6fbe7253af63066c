// InboxViewModelRacesTest.cpp - the view model against changes that race its own work.
#include "InboxFixture.hpp"

#include "inbox/MessageReadState.hpp"
#include "smtp/SMTPServer.hpp"

#include <thread>

namespace postlark {
namespace {

using Races = testing::InboxFixture;

TEST_F(Races, TagsSetThroughTheAPIWhileTheWindowMarksReadBothSurvive) {
    InboxViewModel& model = makeModel();
    std::vector<MessagePtr> messages;
    for (int i = 0; i < 20; ++i)
        messages.push_back(storeMessage("a", "m" + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000"));
    await(model.refresh());
    // An HTTP client tags every message on its own thread while the window marks them all read.
    std::thread client([&] {
        for (const MessagePtr& message : messages)
            storage().setTags(*storage().message(message->id), {"from-api"});
    });
    await(model.readState().markAsRead(messages));
    client.join();
    for (const MessagePtr& message : messages) {
        MessagePtr now = stored(message);
        EXPECT_TRUE(now->isRead) << message->subject;
        EXPECT_EQ(now->tags(), std::vector<std::string>{"from-api"}) << message->subject;
    }
}

TEST_F(Races, RefreshWhoseListingPredatesAnArrivalKeepsTheMessage) {
    InboxViewModel& model = makeModel();
    storeMessage("a", "old", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());

    std::optional<QCoro::Task<>> refresh;
    {
        testing::HeldMainThread held;
        refresh.emplace(model.refresh());
        ASSERT_TRUE(held.waitForCount(1)) << "the listing is read and its resumption waits";
        // Captured after the listing was read; the arrival reaches the window before the refresh
        // resumes with its older listing.
        MessagePtr arrived = storeMessage("a", "new", "Mon, 1 Jan 2024 10:00:00 +0000");
        model.backend().server().onMessageReceived(arrived);
        ASSERT_TRUE(held.waitForCount(2));
        held.run(1); // the arrival first
        held.run(0); // then the refresh
    }
    await(std::move(*refresh));
    ASSERT_EQ(model.mailboxes().size(), 1u);
    EXPECT_EQ(model.mailboxes()[0].messages.size(), 2u);
    EXPECT_TRUE(model.locateMessage(storage().latestMessage(false)->id));
}

TEST_F(Races, ReadFlagWrittenDuringAListingIsNotRevertedForLong) {
    InboxViewModel& model = makeModel();
    MessagePtr opened = storeMessage("a", "older", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr newest = storeMessage("a", "newest", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh()); // opens "newest"
    std::optional<QCoro::Task<>> refresh;
    std::optional<QCoro::Task<>> mark;
    {
        testing::HeldMainThread held;
        refresh.emplace(model.refresh());
        ASSERT_TRUE(held.waitForCount(1)); // listing read: "older" still unread there
        mark.emplace(model.readState().markAsRead({opened}));
        ASSERT_TRUE(held.waitForCount(2)); // the write is done
        held.run(0); // the refresh resumes with its older listing; the rest runs when `held` ends
    }
    await(std::move(*refresh));
    await(std::move(*mark));
    // One more refresh follows the write, so the flag comes back from the store.
    EXPECT_TRUE(processEventsUntil([&] {
        auto at = model.locateMessage(opened->id);
        return at && model.mailboxes()[at->mailbox].messages[at->message]->isRead;
    }));
    (void)newest;
}

TEST_F(Races, SlowRawReadSupersededByAFastOneIsDropped) {
    InboxViewModel& model = makeModel();
    MessagePtr slow = storeMessage("a", "slow one", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr fast = storeMessage("a", "fast one", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model.refresh());
    await(model.readState().markAsRead({slow, fast})); // no write in the loads below
    {
        testing::HeldMainThread held;
        model.setSelectedMessageID(slow->id);
        auto first = model.loadSelectedMessage();
        ASSERT_TRUE(held.waitForCount(1));
        model.setSelectedMessageID(fast->id);
        auto second = model.loadSelectedMessage();
        ASSERT_TRUE(held.waitForCount(2));
        held.run(1); // the fast read ends first
        held.run(0); // the slow one after it
        EXPECT_NE(model.rawContent().find("Subject: fast one"), std::string::npos);
    }
}

} // namespace
} // namespace postlark

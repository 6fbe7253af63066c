// MessageWaiterTest.cpp - waits against a real store: arrivals, existing mail, store changes, timeouts.
#include "waiting/MessageWaiter.hpp"

#include "platform/TaskPool.hpp"
#include "store/EmailStorage.hpp"
#include "store/EmailStorageTestSupport.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <thread>

namespace postlark {
namespace {

using Outcome = MessageWaiter::Outcome;

/// Blocks until `condition` holds; fails the test if it does not within a generous bound, so a
/// broken waiter fails instead of hanging.
void waitUntil(const std::function<bool()>& condition) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "condition never held";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// A real store on a temporary root, a bus, and an event loop thread on which waits run.
class MessageWaiterTest : public ::testing::Test {
protected:
    MessageWaiterTest() : work_(asio::make_work_guard(io_)), loop_([this] { io_.run(); }) {}

    ~MessageWaiterTest() override {
        work_.reset();
        loop_.join();
    }

    MessagePtr store(const std::string& subject, const std::string& mailbox = "inbox") {
        return storage_->store(testing::plainMessage(subject), "sender@example.com", {"rcpt@example.com"},
                               mailbox);
    }
    MessagePtr storeAndPublish(const std::string& subject, const std::string& mailbox = "inbox") {
        MessagePtr message = store(subject, mailbox);
        bus_->publish();
        return message;
    }

    /// The store's reads, counted. `hook` runs with the 1-based number of each read of the
    /// message list, before it (false) and after it (true).
    MessageWaiter countingWaiter(std::function<void(int call, bool afterRead)> hook = {}) {
        MessageWaiter::StoreReads real = MessageWaiter::StoreReads::of(storage_);
        MessageWaiter::StoreReads reads;
        reads.listing = [this, real, hook](std::optional<std::uint64_t> since, bool withTrash) {
            int call = ++allMessagesCalls_;
            if (hook)
                hook(call, false);
            auto messages = real.listing(since, withTrash);
            if (hook)
                hook(call, true);
            return messages;
        };
        return MessageWaiter(reads, bus_);
    }

    std::future<Outcome> start(const MessageWaiter& waiter, std::optional<std::string> query, double timeout,
                               bool includeExisting) {
        return asio::co_spawn(io_, waiter.wait(std::move(query), timeout, includeExisting), asio::use_future);
    }

    Outcome run(const MessageWaiter& waiter, std::optional<std::string> query, double timeout,
                bool includeExisting) {
        return start(waiter, std::move(query), timeout, includeExisting).get();
    }

    testing::TemporaryDirectory directory_;
    std::shared_ptr<EmailStorage> storage_ = std::make_shared<EmailStorage>(directory_.path() / "store");
    std::shared_ptr<MessageArrivalBus> bus_ = std::make_shared<MessageArrivalBus>();
    /// Set once the store publishes its changes; tests that publish by hand then publish twice.
    bool observed_ = (MessageArrivalBus::observe(*storage_, bus_), true);
    MessageWaiter waiter_{storage_, bus_};
    std::atomic<int> allMessagesCalls_{0};
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread loop_;
};

TEST_F(MessageWaiterTest, MatchArrivingDuringTheWaitIsReturned) {
    store("hello old");
    MessageWaiter waiter = countingWaiter();
    auto outcome = start(waiter, "subject:hello", 30, false);
    // Seen set and first check done: the waiter now waits for signals.
    waitUntil([&] { return allMessagesCalls_ >= 2; });
    storeAndPublish("unrelated");
    MessagePtr fresh = storeAndPublish("hello new");

    Outcome result = outcome.get();
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, fresh->id);
    EXPECT_EQ(result.timeout, 30);
    EXPECT_LT(result.waited, 30);
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, WaitRunsOnTheMultiThreadedTaskPool) {
    MessageWaiter waiter = countingWaiter();
    auto outcome = asio::co_spawn(sharedTaskPool(), waiter.wait("subject:pool", 30, false), asio::use_future);
    waitUntil([&] { return allMessagesCalls_ >= 2; });
    MessagePtr fresh = storeAndPublish("pool");
    Outcome result = outcome.get();
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, fresh->id);
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, IncludeExistingReturnsNewestMatchAtOnce) {
    store("hello a");
    store("hello b");
    store("other");
    MessagePtr newest;
    for (const MessagePtr& message : storage_->allMessages(false)) {
        if (message->subject.starts_with("hello")) {
            newest = message;
            break;
        }
    }
    Outcome result = run(waiter_, "subject:hello", 30, true);
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, newest->id);
    EXPECT_LT(result.waited, 30);
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, ExistingMatchIsNotReturnedWithoutIncludeExisting) {
    store("hello old");
    Outcome result = run(waiter_, "subject:hello", 0.3, false);
    EXPECT_FALSE(result.matched());
    EXPECT_GE(result.waited, 0.3);
    EXPECT_EQ(result.timeout, 0.3);
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, ZeroTimeoutSearchesOnce) {
    Outcome empty = run(waiter_, std::nullopt, 0, false);
    EXPECT_FALSE(empty.matched());
    EXPECT_EQ(empty.timeout, 0);

    store("anything");
    Outcome existing = run(waiter_, "  \n", 0, true);
    EXPECT_TRUE(existing.matched()); // a blank query matches any message
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, OneArrivalWakesEveryWaiter) {
    MessageWaiter waiter = countingWaiter();
    constexpr int waiters = 50;
    std::vector<std::future<Outcome>> outcomes;
    for (int i = 0; i < waiters; ++i)
        outcomes.push_back(start(waiter, "subject:ping", 60, false));
    waitUntil([&] { return allMessagesCalls_ >= 2 * waiters; });
    ASSERT_EQ(bus_->subscriberCount(), static_cast<std::size_t>(waiters));

    MessagePtr ping = storeAndPublish("ping");
    for (auto& outcome : outcomes) {
        Outcome result = outcome.get();
        ASSERT_TRUE(result.matched());
        EXPECT_EQ(result.message->id, ping->id);
    }
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, AMessageStoredOnceTheWaitCountsAsSubscribedIsNewToIt) {
    // Clients (and the wait route's tests) start a wait, see it counted, then send mail. Here the
    // seen set is read as late as a slow store allows: up to a second after the start, or at once
    // when the message is already stored, which would put it among the existing ones.
    std::atomic<bool> storedYet{false};
    MessageWaiter waiter = countingWaiter([&](int call, bool afterRead) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (call == 1 && !afterRead && !storedYet && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto outcome = start(waiter, "subject:hello", 5, false);
    waitUntil([&] { return bus_->subscriberCount() == 1; });
    MessagePtr fresh = storeAndPublish("hello");
    storedYet = true;

    Outcome result = outcome.get();
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, fresh->id);
}

struct InterleavingCase {
    std::string name;
    bool includeExisting;
    int call;       ///< the read of the message list next to which the message is stored
    bool afterRead; ///< stored right after that read instead of right before it
    bool found;
};

void PrintTo(const InterleavingCase& row, std::ostream* os) {
    *os << row.name;
}

class MessageWaiterInterleavingTest : public MessageWaiterTest,
                                      public ::testing::WithParamInterface<InterleavingCase> {};

TEST_P(MessageWaiterInterleavingTest, MessageStoredAfterSubscribing) {
    const InterleavingCase& row = GetParam();
    MessagePtr stored;
    MessageWaiter waiter = countingWaiter([&](int call, bool afterRead) {
        if (call == row.call && afterRead == row.afterRead)
            stored = storeAndPublish("hello");
    });
    Outcome result = run(waiter, "subject:hello", 0.3, row.includeExisting);
    ASSERT_TRUE(stored);
    EXPECT_EQ(result.matched(), row.found);
    if (row.found && result.matched()) {
        EXPECT_EQ(result.message->id, stored->id);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, MessageWaiterInterleavingTest,
                         ::testing::Values(
                             // Before the seen set is read: it counts as existing.
                             InterleavingCase{"BeforeSeenSetIsExisting", false, 1, false, false},
                             // After the seen set, before the first check: the first check finds it.
                             InterleavingCase{"BeforeFirstCheckIsFound", false, 2, false, true},
                             // Right after the first check read the store: only its arrival signal can bring
                             // it, and that signal reached the stream because the wait subscribed first.
                             InterleavingCase{"AfterFirstCheckReadIsFound", false, 2, true, true},
                             InterleavingCase{"WithExistingBeforeFirstCheckIsFound", true, 1, false, true},
                             InterleavingCase{"WithExistingAfterFirstCheckReadIsFound", true, 1, true, true}),
                         [](const ::testing::TestParamInfo<InterleavingCase>& info) {
                             return info.param.name;
                         });

TEST_F(MessageWaiterTest, StoreChangeFindsMessageRestoredFromTrash) {
    MessagePtr message = store("hello restored");
    storage_->moveToTrash(*message);
    MessageWaiter waiter = countingWaiter();
    auto outcome = start(waiter, "subject:hello", 30, false);
    waitUntil([&] { return allMessagesCalls_ >= 2; });
    // Nothing is published by hand: only the store's own change signal can bring the search.
    storage_->restore(*storage_->message(message->id));

    Outcome result = outcome.get();
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, message->id);
}

TEST_F(MessageWaiterTest, AChangedOlderMessageMatchesOnlyWithIncludeExisting) {
    // Re-checks look only at what changed since the last look; a tag added to an old message is
    // such a change.
    for (bool includeExisting : {true, false}) {
        SCOPED_TRACE(includeExisting);
        MessagePtr old = store("old one");
        allMessagesCalls_ = 0;
        MessageWaiter waiter = countingWaiter();
        auto outcome = start(waiter, "tag:flagged", 2, includeExisting);
        waitUntil([&] { return allMessagesCalls_ >= (includeExisting ? 1 : 2); });
        storage_->addTags(*old, {"flagged"});
        storeAndPublish("unrelated");
        Outcome result = outcome.get();
        EXPECT_EQ(result.matched(), includeExisting);
        if (includeExisting && result.matched()) {
            EXPECT_EQ(result.message->id, old->id);
        }
        storage_->deletePermanently(*old);
    }
}

TEST_F(MessageWaiterTest, TrashTakesPartOnlyWithInTrash) {
    MessagePtr message = store("hello binned");
    storage_->moveToTrash(*message);
    EXPECT_FALSE(run(waiter_, "subject:hello", 0, true).matched());
    Outcome withTrash = run(waiter_, "in:trash subject:hello", 0, true);
    ASSERT_TRUE(withTrash.matched());
    EXPECT_EQ(withTrash.message->id, message->id);
    // Without includeExisting, the Trash messages are part of the seen set.
    EXPECT_FALSE(run(waiter_, "in:trash subject:hello", 0, false).matched());
}

TEST_F(MessageWaiterTest, CancellingTheWaitEndsItAndUnsubscribes) {
    MessageWaiter waiter = countingWaiter();
    asio::cancellation_signal cancel;
    auto outcome = asio::co_spawn(io_, waiter.wait("subject:never", 60, false),
                                  asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    waitUntil([&] { return allMessagesCalls_ >= 2; });
    // The signal belongs to the loop thread that runs the wait.
    asio::post(io_, [&] { cancel.emit(asio::cancellation_type::terminal); });

    Outcome result = outcome.get();
    EXPECT_FALSE(result.matched());
    EXPECT_EQ(result.timeout, 60);
    EXPECT_EQ(bus_->subscriberCount(), 0u);
}

TEST_F(MessageWaiterTest, AWaitCancelledDuringAStoreReadLeavesTheReadNothingFreed) {
    // A cancelled wait resumes at once, while its read of the store runs on; the read must not
    // write into the finished wait (AddressSanitizer reports it if it does).
    for (bool includeExisting : {false, true}) {
        SCOPED_TRACE(includeExisting ? "first check" : "seen set");
        std::atomic<bool> reading{false};
        std::atomic<bool> release{false};
        std::atomic<bool> readDone{false};
        MessageWaiter waiter = countingWaiter([&](int, bool afterRead) {
            if (afterRead) {
                readDone = true;
                return;
            }
            reading = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        asio::cancellation_signal cancel;
        auto outcome = asio::co_spawn(io_, waiter.wait("subject:never", 60, includeExisting),
                                      asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
        waitUntil([&] { return reading.load(); });
        asio::post(io_, [&] { cancel.emit(asio::cancellation_type::terminal); });

        Outcome result = outcome.get();
        EXPECT_FALSE(result.matched());
        release = true;
        waitUntil([&] { return readDone.load(); });
        EXPECT_EQ(bus_->subscriberCount(), 0u);
    }
}

TEST_F(MessageWaiterTest, OutOfRangeTimeoutsDoNotBreakTheWait) {
    EXPECT_FALSE(run(waiter_, "x", -5, false).matched());
    Outcome notANumber = run(waiter_, "x", std::numeric_limits<double>::quiet_NaN(), false);
    EXPECT_FALSE(notANumber.matched());
    EXPECT_TRUE(std::isnan(notANumber.timeout));

    MessageWaiter waiter = countingWaiter();
    auto forever = start(waiter, "subject:late", std::numeric_limits<double>::infinity(), false);
    waitUntil([&] { return allMessagesCalls_ >= 2; });
    MessagePtr late = storeAndPublish("late");
    Outcome result = forever.get();
    ASSERT_TRUE(result.matched());
    EXPECT_EQ(result.message->id, late->id);
}

TEST(MessageWaiterSeenSetTest, AnswersAlongAChangedListing) {
    auto record = [](std::string subject) {
        auto message = std::make_shared<EmailMessage>();
        message->id = UUID::random();
        message->subject = std::move(subject);
        return MessagePtr(message);
    };
    MessagePtr a = record("a"), b = record("b"), c = record("c"), d = record("d"), e = record("e");
    MessageWaiter::SeenSet seen = MessageWaiter::SeenSet::of({a, b, c, d});
    EXPECT_EQ(seen.size(), 4u);

    // New messages in front and between, one seen message gone, one moved to the end.
    std::vector<MessagePtr> listing{e, a, c, record("new"), d, b};
    std::vector<bool> expected{false, true, true, false, true, true};
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(seen.contains(listing[i]->id, cursor), expected[i]) << listing[i]->subject;
        EXPECT_EQ(seen.contains(listing[i]->id), expected[i]) << listing[i]->subject;
    }
    EXPECT_FALSE(MessageWaiter::SeenSet().contains(a->id));

    // The newest unseen match is found past every seen one.
    SearchQuery anything;
    EXPECT_EQ(MessageWaiter::firstMatch(anything, listing, seen), e);
    EXPECT_EQ(MessageWaiter::firstMatch(SearchQuery::parse("subject:new"), listing, seen), listing[3]);
    EXPECT_EQ(MessageWaiter::firstMatch(SearchQuery::parse("subject:c"), listing, seen), nullptr);
}

TEST(MessageWaiterQueryTest, BlankTextIsTheEmptyQuery) {
    EXPECT_EQ(MessageWaiter::parseQuery(std::nullopt), SearchQuery{});
    EXPECT_EQ(MessageWaiter::parseQuery(" \r\n\t"), SearchQuery{});
    EXPECT_TRUE(MessageWaiter::parseQuery(" in:trash ").includesTrash);
}

} // namespace
} // namespace postlark

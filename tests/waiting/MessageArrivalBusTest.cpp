// MessageArrivalBusTest.cpp - one-slot newest-wins signal streams and the subscriber map.
#include "waiting/MessageArrivalBus.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace postlark {
namespace {

using Signal = MessageArrivalBus::Signal;
using SendResult = MessageArrivalBus::SendResult;

/// Reads every signal until the stream ends, on a fresh io_context.
std::vector<Signal> drain(MessageArrivalBus::Stream stream) {
    // Each call gets its own io_context, so run() returns as soon as this one coroutine finishes
    // and no other work shares the loop.
    asio::io_context io;
    auto future = asio::co_spawn(
        io,
        [stream]() mutable -> asio::awaitable<std::vector<Signal>> {
            std::vector<Signal> read;
            // The loop stops only at the first empty result, so callers unsubscribe before
            // draining; an open stream with nothing buffered would leave the read suspended and
            // run() blocked.
            while (auto signal = co_await stream.next())
                read.push_back(*signal);
            co_return read;
        },
        asio::use_future);
    io.run();
    return future.get();
}

/// Reads one signal, or nothing when the stream has ended.
std::optional<Signal> readOne(MessageArrivalBus::Stream stream) {
    asio::io_context io;
    // next() is already an awaitable, so it is spawned directly and the future carries its
    // optional result.
    auto future = asio::co_spawn(io, stream.next(), asio::use_future);
    io.run();
    return future.get();
}

TEST(MessageArrivalBusTest, PublishWithoutSubscribersDoesNothing) {
    MessageArrivalBus bus;
    bus.publish();
    EXPECT_EQ(bus.subscriberCount(), 0u);
}

TEST(MessageArrivalBusTest, BurstCollapsesIntoOneSignal) {
    MessageArrivalBus bus;
    auto subscription = bus.subscribe();
    // Three publishes with no read in between: the first fills the single slot and the next two
    // replace it, so exactly one arrival is read.
    bus.publish();
    bus.publish();
    bus.publish();
    EXPECT_EQ(readOne(subscription.stream), Signal::arrival);
    bus.unsubscribe(subscription.id);
    EXPECT_EQ(drain(subscription.stream), std::vector<Signal>{});
}

TEST(MessageArrivalBusTest, NewestSignalWins) {
    MessageArrivalBus bus;
    auto subscription = bus.subscribe();
    EXPECT_EQ(subscription.sender.send(Signal::arrival), SendResult::buffered);
    // The slot holds one value: a second send before any read overwrites the first instead of
    // queueing behind it.
    EXPECT_EQ(subscription.sender.send(Signal::arrival), SendResult::replacedUnread);
    bus.unsubscribe(subscription.id);
    EXPECT_EQ(drain(subscription.stream), std::vector<Signal>{Signal::arrival});
}

TEST(MessageArrivalBusTest, EachSubscriberGetsItsOwnSignal) {
    MessageArrivalBus bus;
    auto first = bus.subscribe();
    auto second = bus.subscribe();
    EXPECT_NE(first.id, second.id);
    bus.publish();
    EXPECT_EQ(readOne(first.stream), Signal::arrival);
    EXPECT_EQ(readOne(second.stream), Signal::arrival);
}

TEST(MessageArrivalBusTest, UnsubscribeEndsStreamAfterBufferedSignal) {
    MessageArrivalBus bus;
    auto subscription = bus.subscribe();
    bus.publish();
    // Unsubscribing closes the stream but keeps its buffered signal; later publishes skip this
    // subscriber, and a direct send reports terminated.
    bus.unsubscribe(subscription.id);
    EXPECT_FALSE(bus.isSubscribed(subscription.id));
    bus.publish();
    EXPECT_EQ(subscription.sender.send(Signal::arrival), SendResult::terminated);
    EXPECT_EQ(drain(subscription.stream), std::vector<Signal>{Signal::arrival});
    // Twice, or with an id never issued: nothing happens.
    bus.unsubscribe(subscription.id);
    // A random id is never issued by subscribe(), so this checks that an unknown id is ignored.
    bus.unsubscribe(UUID::random());
}

TEST(MessageArrivalBusTest, LaterSubscriptionMissesEarlierPublish) {
    MessageArrivalBus bus;
    // Nothing is kept for future subscribers: a publish only reaches streams that already exist.
    bus.publish();
    auto subscription = bus.subscribe();
    bus.unsubscribe(subscription.id);
    EXPECT_EQ(drain(subscription.stream), std::vector<Signal>{});
}

TEST(MessageArrivalBusTest, WaitingReaderIsWokenFromAnotherThread) {
    MessageArrivalBus bus;
    auto subscription = bus.subscribe();
    asio::io_context io;
    auto future = asio::co_spawn(io, subscription.stream.next(), asio::use_future);
    std::thread reader([&] { io.run(); });
    // The reader may or may not be suspended yet; either way the signal reaches it.
    std::thread publisher([&] { bus.publish(); });
    publisher.join();
    // get() blocks until the read completes; the reader thread's run() then returns, since its
    // only work is done, so the join does not hang.
    EXPECT_EQ(future.get(), Signal::arrival);
    reader.join();
    bus.unsubscribe(subscription.id);
}

TEST(MessageArrivalBusTest, CancelledReadEndsLikeTheEnd) {
    MessageArrivalBus bus;
    auto subscription = bus.subscribe();
    asio::io_context io;
    asio::cancellation_signal cancel;
    auto future = asio::co_spawn(io, subscription.stream.next(),
                                 asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // poll() runs the ready handlers without blocking, which lets next() reach its suspension
    // point before the cancellation is emitted.
    io.poll(); // the read is now suspended
    cancel.emit(asio::cancellation_type::terminal);
    io.run();
    // A terminal cancellation makes the read return an empty optional, the same result as a closed
    // stream.
    EXPECT_EQ(future.get(), std::nullopt);
    bus.unsubscribe(subscription.id);
}

TEST(MessageArrivalBusTest, ConcurrentPublishersAndSubscribersStayConsistent) {
    MessageArrivalBus bus;
    std::vector<std::thread> threads;
    // Four threads each do 200 subscribe, publish and unsubscribe rounds, 800 in all; every
    // subscription is removed, so the count must end at zero.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bus] {
            for (int i = 0; i < 200; ++i) {
                auto subscription = bus.subscribe();
                bus.publish();
                bus.unsubscribe(subscription.id);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bus.subscriberCount(), 0u);
}

} // namespace
} // namespace postlark

// MessageArrivalBus.hpp - fan-out of bare "a message was stored" signals to waiting callers.
#pragma once

#include "model/UUID.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace postlark {

class EmailStorage;

/// Tells waiting callers that new mail has been stored. Publishing says only that something
/// arrived, never which message; each subscriber answers by looking at the store again.
///
/// Each subscription owns a signal stream that buffers at most one signal, the newest: a signal
/// sent while another waits unread replaces it, so a burst of arrivals collapses into one and no
/// subscriber falls behind. Sending never blocks and never waits for a reader.
///
/// `subscribe`, `publish` and `unsubscribe` may be called from any thread. The lock guards only the
/// map; signals are sent and streams finished outside it. A subscription lives until
/// `unsubscribe`: nothing else removes it, so every subscriber must unsubscribe on every way out.
/// Shared by reference (`std::shared_ptr`) between its owner, its publishers and every waiter.
class MessageArrivalBus {
public:
    enum class Signal {
        /// The store changed: a message was stored, or one was changed (sent by `publish`).
        arrival,
    };

    /// What a send did.
    enum class SendResult {
        /// The stream was empty and now holds the signal.
        buffered,
        /// An unread signal was replaced by this one.
        replacedUnread,
        /// The stream has ended; the signal was dropped.
        terminated,
    };

    class Stream;
    class Sender;
    struct Subscription;

    MessageArrivalBus() = default;
    MessageArrivalBus(const MessageArrivalBus&) = delete;
    MessageArrivalBus& operator=(const MessageArrivalBus&) = delete;

    /// A new subscription, already in the map when this returns, so any later publish reaches it.
    Subscription subscribe();
    /// Sends `Signal::arrival` to every live subscription.
    void publish();
    /// Makes `storage` publish on `bus` after each of its changes (its one change observer), so a
    /// message stored by any path wakes every waiter the same way. The store holds the bus.
    static void observe(EmailStorage& storage, std::shared_ptr<MessageArrivalBus> bus);
    /// Removes the subscription and ends its stream; unknown ids are ignored.
    void unsubscribe(const UUID& id);

    /// Number of live subscriptions.
    std::size_t subscriberCount() const;
    /// Whether the id names a live subscription.
    bool isSubscribed(const UUID& id) const;

private:
    struct Cell;

    mutable std::mutex lock_;
    std::unordered_map<UUID, std::shared_ptr<Cell>> subscribers_;
};

/// The reading end of a subscription's signal stream. Read by one coroutine at a time.
class MessageArrivalBus::Stream {
public:
    /// The next signal; nothing once the stream has ended (after any signal still buffered) or when
    /// the awaiting coroutine is cancelled while it waits.
    asio::awaitable<std::optional<Signal>> next();

private:
    friend class MessageArrivalBus;
    explicit Stream(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<Cell> cell_;
};

/// The sending end of a subscription's signal stream. Safe to use from any thread; never blocks.
class MessageArrivalBus::Sender {
public:
    /// Puts `signal` into the stream, replacing any unread one.
    SendResult send(Signal signal) const;
    /// Ends the stream: the reader gets the signal still buffered, then the end.
    void finish() const;

private:
    friend class MessageArrivalBus;
    explicit Sender(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<Cell> cell_;
};

/// One subscription: its id (the key in the bus), the stream to read and its sending end.
struct MessageArrivalBus::Subscription {
    UUID id;
    Stream stream;
    Sender sender;
};

} // namespace postlark

// MessageArrivalBus.cpp - fan-out of bare "a message was stored" signals to waiting callers.
#include "waiting/MessageArrivalBus.hpp"

#include "platform/TaskPool.hpp"
#include "store/EmailStorage.hpp"

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <vector>

namespace postlark {

/// The shared state of one stream: a one-slot buffer that keeps the newest signal, the ended flag,
/// and a doorbell that wakes the reader. The doorbell holds at most one pending ring; the reader
/// always looks at the slot after waking, so a lost ring never loses a signal.
struct MessageArrivalBus::Cell {
    std::mutex mutex;
    std::optional<Signal> slot;
    bool finished = false;
    // Bound to the shared pool only for bookkeeping: the reader's handler runs on the reader's own
    // executor, and a ring from a publisher never runs the reader inline.
    // (The ring carries a dummy value: Asio 1.22 cannot tell apart the traits of void(error_code).)
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> doorbell{
        sharedTaskPool().get_executor(), 1};

    void ring() { doorbell.try_send(asio::error_code{}, true); }
};

MessageArrivalBus::Subscription MessageArrivalBus::subscribe() {
    auto cell = std::make_shared<Cell>();
    UUID id = UUID::random();
    {
        std::lock_guard guard(lock_);
        subscribers_.emplace(id, cell);
    }
    return Subscription{id, Stream(cell), Sender(cell)};
}

void MessageArrivalBus::publish() {
    std::vector<std::shared_ptr<Cell>> targets;
    {
        std::lock_guard guard(lock_);
        targets.reserve(subscribers_.size());
        for (const auto& entry : subscribers_)
            targets.push_back(entry.second);
    }
    for (auto& cell : targets)
        Sender(std::move(cell)).send(Signal::arrival);
}

void MessageArrivalBus::observe(EmailStorage& storage, std::shared_ptr<MessageArrivalBus> bus) {
    storage.setChangeObserver([bus = std::move(bus)](std::uint64_t) { bus->publish(); });
}

void MessageArrivalBus::unsubscribe(const UUID& id) {
    std::shared_ptr<Cell> removed;
    {
        std::lock_guard guard(lock_);
        auto found = subscribers_.find(id);
        if (found == subscribers_.end())
            return;
        removed = std::move(found->second);
        subscribers_.erase(found);
    }
    Sender(std::move(removed)).finish();
}

std::size_t MessageArrivalBus::subscriberCount() const {
    std::lock_guard guard(lock_);
    return subscribers_.size();
}

bool MessageArrivalBus::isSubscribed(const UUID& id) const {
    std::lock_guard guard(lock_);
    return subscribers_.contains(id);
}

MessageArrivalBus::SendResult MessageArrivalBus::Sender::send(Signal signal) const {
    SendResult result = SendResult::buffered;
    {
        std::lock_guard guard(cell_->mutex);
        if (cell_->finished)
            return SendResult::terminated;
        if (cell_->slot)
            result = SendResult::replacedUnread;
        cell_->slot = signal;
    }
    cell_->ring();
    return result;
}

void MessageArrivalBus::Sender::finish() const {
    {
        std::lock_guard guard(cell_->mutex);
        if (cell_->finished)
            return;
        cell_->finished = true;
    }
    cell_->ring();
}

asio::awaitable<std::optional<MessageArrivalBus::Signal>> MessageArrivalBus::Stream::next() {
    for (;;) {
        {
            std::lock_guard guard(cell_->mutex);
            if (cell_->slot) {
                Signal signal = *cell_->slot;
                cell_->slot.reset();
                co_return signal;
            }
            if (cell_->finished)
                co_return std::nullopt;
        }
        asio::error_code ec;
        co_await cell_->doorbell.async_receive(asio::redirect_error(asio::use_awaitable, ec));
        // Only cancellation fails a receive here (the doorbell is never closed): a cancelled read
        // ends like the end of the stream.
        if (ec)
            co_return std::nullopt;
    }
}

} // namespace postlark

// ConnectionDeadline.cpp - the read and write deadline of one connection, watched by one timer.
#include "platform/ConnectionDeadline.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace postlark {

ConnectionDeadline::ConnectionDeadline(const asio::any_io_executor& executor) : timer_(executor) {}

void ConnectionDeadline::expiresAt(Clock::time_point time) {
    deadline_ = time;
    suspended_ = false;
    // Only an earlier deadline needs the sleeping watchdog woken; a later one is seen when it wakes.
    if (time < armedFor_)
        timer_.cancel();
}

void ConnectionDeadline::stop() {
    stopped_ = true;
    timer_.cancel();
}

asio::awaitable<void> ConnectionDeadline::watch(std::function<void()> onExpiry) {
    constexpr auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
    // While suspended the watchdog looks again after a while rather than sleeping for ever, so a
    // connection that leaves suspension with a later deadline never needs a timer operation.
    constexpr auto suspendedNap = std::chrono::seconds(1);
    while (!stopped_) {
        const auto now = Clock::now();
        if (!suspended_ && deadline_ <= now) {
            expired_ = true;
            onExpiry();
            co_return;
        }
        armedFor_ = suspended_ ? now + suspendedNap : deadline_;
        timer_.expires_at(armedFor_);
        co_await timer_.async_wait(tuple);
    }
}

} // namespace postlark

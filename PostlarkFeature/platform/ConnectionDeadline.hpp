// ConnectionDeadline.hpp - the read and write deadline of one connection, watched by one timer.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>

namespace postlark {

/// A deadline that a connection moves before each read or write, and a watchdog coroutine that
/// calls `onExpiry` once when the deadline passes. Moving the deadline later costs no timer
/// operation (the watchdog wakes at the old time and sleeps again), so setting it before every read
/// is cheap; `suspend` stops the clock while the connection waits on work of its own (a store, a
/// route), which may take as long as it needs.
///
/// Not thread-safe: use it on the connection's executor only. Requires `watch` to be spawned on
/// that executor; `stop` (or the expiry) ends it.
class ConnectionDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConnectionDeadline(const asio::any_io_executor& executor);

    /// The connection must make progress within `duration` from now.
    void expiresAfter(Clock::duration duration) { expiresAt(Clock::now() + duration); }
    /// The connection must make progress by `time`.
    void expiresAt(Clock::time_point time);
    /// No deadline until the next `expiresAfter` or `expiresAt`.
    void suspend() { suspended_ = true; }
    /// Ends the watchdog without calling `onExpiry`.
    void stop();

    bool hasExpired() const { return expired_; }

    /// Runs until `stop` or the expiry; calls `onExpiry` on expiry.
    asio::awaitable<void> watch(std::function<void()> onExpiry);

private:
    asio::steady_timer timer_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point armedFor_ = Clock::time_point::max();
    bool suspended_ = true;
    bool stopped_ = false;
    bool expired_ = false;
};

} // namespace postlark

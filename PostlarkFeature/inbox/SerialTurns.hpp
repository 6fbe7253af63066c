// SerialTurns.hpp - lets main-thread coroutines take turns, first come first served.
#pragma once

#include <coroutine>
#include <deque>
#include <memory>

namespace postlark {

/// A first-come-first-served queue for coroutines on the main thread: `co_await turns.next()`
/// resumes once every earlier caller's `Turn` has been released, and the returned `Turn` holds the
/// queue until it is destroyed. Listener starts and stops take turns so that each sees the outcome
/// of the one before it.
///
/// Threads: main thread only. A waiter is resumed through `MainThread::post`, never inside the
/// release, so a turn ending inside a coroutine never runs the next one on its stack. Destroying the
/// queue resumes every waiter (through the loop) with a turn that guards nothing; the waiters'
/// owner must tell them it is gone (the view model's coroutines test their QPointer).
class SerialTurns {
    struct State;

public:
    /// Held while it is one caller's turn; releasing it hands the turn on.
    class Turn {
    public:
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        std::shared_ptr<State> state_;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> awaiting);
        Turn await_resume() noexcept { return Turn(std::move(state_)); }

    private:
        std::shared_ptr<State> state_;
    };

    SerialTurns();
    ~SerialTurns();
    SerialTurns(const SerialTurns&) = delete;
    SerialTurns& operator=(const SerialTurns&) = delete;

    /// Awaits this caller's turn.
    Awaiter next() { return Awaiter(state_); }

private:
    struct State {
        bool held = false;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiting;
        void release();
    };

    std::shared_ptr<State> state_;
};

} // namespace postlark

// SerialTurns.cpp - lets main-thread coroutines take turns, first come first served.
#include "inbox/SerialTurns.hpp"

#include "platform/MainThread.hpp"

#include <utility>

namespace postlark {

SerialTurns::SerialTurns() : state_(std::make_shared<State>()) {}

SerialTurns::~SerialTurns() {
    state_->closed = true;
    for (std::coroutine_handle<> waiter : std::exchange(state_->waiting, {}))
        MainThread::shared().post([waiter] { waiter.resume(); });
}

SerialTurns::Turn::~Turn() {
    if (state_)
        state_->release();
}

bool SerialTurns::Awaiter::await_ready() const noexcept {
    if (state_->held || state_->closed)
        return state_->closed;
    state_->held = true;
    return true;
}

void SerialTurns::Awaiter::await_suspend(std::coroutine_handle<> awaiting) {
    state_->waiting.push_back(awaiting);
}

void SerialTurns::State::release() {
    if (closed)
        return;
    if (waiting.empty()) {
        held = false;
        return;
    }
    // The turn passes straight to the next waiter (still held), which runs from the loop.
    std::coroutine_handle<> next = waiting.front();
    waiting.pop_front();
    MainThread::shared().post([next] { next.resume(); });
}

} // namespace postlark

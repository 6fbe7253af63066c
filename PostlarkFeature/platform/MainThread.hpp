// MainThread.hpp - the main thread's task queue: work handed to it from any thread runs there, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace postlark {

/// The application's main-thread executor until the windows bring their own event loop: tasks posted
/// from any thread are queued and run one at a time, in posting order, by the thread that calls
/// `run` (or `runPending`). Listener threads use it to hand results to the state that lives on the
/// main thread.
class MainThread {
public:
    /// The process-wide queue.
    static MainThread& shared();

    MainThread() = default;
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    /// Queues `task`; safe from any thread, never blocks for long and never runs the task itself.
    void post(std::function<void()> task);

    /// Runs tasks as they arrive until `requestStop`; then returns, leaving queued tasks in place.
    /// Call it from the main thread only. An exception thrown by a task is not caught.
    void run();

    /// Makes `run` return once the task it is running (if any) is done. Safe from any thread.
    void requestStop();

    /// Runs the tasks queued before the call (not those they post); returns how many ran.
    std::size_t runPending();

    /// Waits until a task is queued or the timeout passes, then runs what is queued; returns how
    /// many ran. For tests and loops that poll.
    std::size_t runFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopRequested_ = false;
};

} // namespace postlark

// MainThread.hpp - the main thread's task queue: work handed to it from any thread runs there, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace postlark {

/// The application's main-thread executor: tasks posted from any thread run one at a time, in
/// posting order, on the main thread. Listener threads use it to hand results to the state that lives
/// on the main thread.
///
/// Until a dispatcher is installed, tasks are queued here and run by the thread that calls `run` (or
/// `runPending`): the headless application's loop and the core's tests. Once an event loop exists
/// (the Qt application), it installs a dispatcher and every post goes straight to that loop; what was
/// queued before is handed over first, so the order holds.
class MainThread {
public:
    /// Takes the task (moving it out) and answers true when the loop accepted it; answers false,
    /// leaving the task in place, when it cannot take it (its loop is gone): the task is queued here
    /// then. Called from any thread, with this queue's lock held, so it must not post back.
    using Dispatcher = std::function<bool(std::function<void()>& task)>;

    /// The process-wide queue.
    static MainThread& shared();

    MainThread() = default;
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    /// Queues `task`, or hands it to the dispatcher; safe from any thread, never blocks for long and
    /// never runs the task itself.
    void post(std::function<void()> task);

    /// Routes every later post through `dispatcher` (none: back to the queue here), after handing it
    /// the tasks queued so far, in order. Safe from any thread.
    void setDispatcher(Dispatcher dispatcher);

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
    Dispatcher dispatcher_;
};

} // namespace postlark

// MainThread.cpp - the main thread's task queue: work handed to it from any thread runs there, in order.
#include "platform/MainThread.hpp"

#include <utility>

namespace postlark {

MainThread& MainThread::shared() {
    // Never destroyed: listener threads may still post while static destructors run at exit.
    static auto* queue = new MainThread();
    return *queue;
}

void MainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Under the lock, so a dispatcher being replaced never sees a task after it was removed.
        if (dispatcher_ && dispatcher_(task))
            return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void MainThread::setDispatcher(Dispatcher dispatcher) {
    std::lock_guard lock(mutex_);
    dispatcher_ = std::move(dispatcher);
    if (!dispatcher_)
        return;
    while (!tasks_.empty()) {
        if (!dispatcher_(tasks_.front()))
            return;
        tasks_.pop_front();
    }
}

void MainThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopRequested_ || !tasks_.empty(); });
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void MainThread::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

std::size_t MainThread::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch)
        task();
    return batch.size();
}

std::size_t MainThread::runFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
    }
    return runPending();
}

} // namespace postlark

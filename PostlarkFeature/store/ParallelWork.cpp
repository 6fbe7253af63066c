// ParallelWork.cpp - the helper threads behind ParallelWork.
#include "store/ParallelWork.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <system_error>

namespace postlark {

namespace {

/// One call's items. Helpers that reach it after the caller has closed it leave at once, so a
/// helper still queued when the call returns never touches the caller's work.
struct Share {
    Share(std::size_t count, std::size_t grain, const void* context, void (*call)(const void*, std::size_t))
        : count(count), grain(grain), context(context), call(call) {}

    /// Items are taken a few at a time: one shared counter touched per item by every thread
    /// would cost more than a cheap item (a warm search's).
    void runItems() {
        for (std::size_t first = next.fetch_add(grain); first < count; first = next.fetch_add(grain))
            for (std::size_t i = first, end = std::min(count, first + grain); i < end; ++i)
                call(context, i);
    }

    void help() {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            ++active;
        }
        runItems();
        std::lock_guard lock(mutex);
        if (--active == 0 && closed)
            idle.notify_all();
    }

    /// Called by the caller once it ran out of items: waits for the helpers that started.
    void close() {
        std::unique_lock lock(mutex);
        closed = true;
        idle.wait(lock, [this] { return active == 0; });
    }

    const std::size_t count;
    const std::size_t grain;
    const void* const context;
    void (*const call)(const void*, std::size_t);
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
    bool closed = false;
};

/// Threads started on demand up to a fixed number and kept for the life of the process.
class HelperPool {
public:
    static HelperPool& shared() {
        // Never destroyed: its threads wait for work until the process ends.
        static HelperPool* pool = new HelperPool;
        return *pool;
    }

    void post(const std::shared_ptr<Share>& share, std::size_t helpers, std::size_t maximumThreads) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < helpers; ++i)
            queue_.push_back(share);
        while (idle_ < queue_.size() && threads_ < maximumThreads) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break; // no more threads: the caller and the running ones share the work
            }
            ++threads_;
            ++idle_;
        }
        wake_.notify_all();
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            std::shared_ptr<Share> share = std::move(queue_.front());
            queue_.pop_front();
            --idle_;
            lock.unlock();
            share->help();
            share.reset();
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Share>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

} // namespace

void ParallelWork::run(std::size_t count, std::size_t helpers, const void* context, Call call) {
    // Some sixteen takes per thread keep the threads busy to the end when items differ in cost.
    const std::size_t grain = std::max<std::size_t>(1, count / (16 * (helpers + 1)));
    auto share = std::make_shared<Share>(count, grain, context, call);
    HelperPool::shared().post(share, helpers, maximumThreads);
    share->runItems();
    share->close();
}

void ParallelWork::releaseFreedMemory() {
    ::malloc_trim(0);
}

void ParallelWork::releaseFreedMemoryAfter(std::size_t items) {
    if (items >= releaseAfterItems)
        releaseFreedMemory();
}

} // namespace postlark

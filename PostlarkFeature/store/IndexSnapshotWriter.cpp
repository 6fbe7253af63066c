// IndexSnapshotWriter.cpp - writing the store's index snapshot on a thread of its own.
#include "store/IndexSnapshotWriter.hpp"

#include "platform/SystemLog.hpp"
#include "store/IndexSnapshot.hpp"

#include <exception>
#include <string>
#include <utility>

namespace postlark {

IndexSnapshotWriter::~IndexSnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void IndexSnapshotWriter::schedule(std::filesystem::path root, std::vector<MessagePtr> records,
                                   std::chrono::system_clock::time_point readSince) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        pending_ = Request{std::move(root), std::move(records), readSince};
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void IndexSnapshotWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_ && !writing_; });
}

void IndexSnapshotWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || pending_; });
        if (stopping_)
            return;
        Request request = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        try {
            IndexSnapshot::write(request.root, request.records, request.readSince, [this] {
                std::lock_guard stopLock(mutex_);
                return !stopping_;
            });
        } catch (const std::exception& error) {
            systemLog(std::string("Could not write the index snapshot: ") + error.what());
        }
        // The records go before the next request is taken, off the lock.
        request.records.clear();
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

} // namespace postlark

// IndexSnapshotWriter.cpp - writing index snapshots on a thread of their own.
#include "store/IndexSnapshotWriter.hpp"

#include "platform/SystemLog.hpp"
#include "store/IndexSnapshot.hpp"

#include <cerrno>
#include <exception>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace postlark {

IndexSnapshotWriter& IndexSnapshotWriter::shared() {
    static IndexSnapshotWriter writer;
    return writer;
}

IndexSnapshotWriter::~IndexSnapshotWriter() {
    // The last stores closed ask for the snapshot the next start reads; it is finished.
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void IndexSnapshotWriter::schedule(const std::filesystem::path& root, std::vector<MessagePtr> records,
                                   std::vector<std::optional<MessageFolderIdentity>> identities) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        pending_.insert_or_assign(root, Request{std::move(records), std::move(identities)});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void IndexSnapshotWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_.empty() && !writing_; });
}

void IndexSnapshotWriter::run() {
    // A snapshot only speeds up the next start: capture and searches go first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        auto next = pending_.begin();
        const std::filesystem::path root = next->first;
        Request request = std::move(next->second);
        pending_.erase(next);
        writing_ = true;
        lock.unlock();
        try {
            IndexSnapshot::write(root, request.records, request.identities, [this] {
                std::lock_guard stopLock(mutex_);
                return !stopping_;
            });
        } catch (const std::filesystem::filesystem_error& error) {
            // A store removed meanwhile has nothing left to speed up.
            if (error.code() != std::errc::no_such_file_or_directory)
                systemLog(std::string("Could not write the index snapshot: ") + error.what());
        } catch (const std::exception& error) {
            systemLog(std::string("Could not write the index snapshot: ") + error.what());
        }
        // The records go before the next request is taken, off the lock.
        request.records.clear();
        request.identities.clear();
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

} // namespace postlark

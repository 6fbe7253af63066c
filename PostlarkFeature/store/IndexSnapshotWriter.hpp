// IndexSnapshotWriter.hpp - writing the store's index snapshot on a thread of its own.
#pragma once

#include "model/EmailMessage.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace postlark {

/// Writes `IndexSnapshot` files on a thread of its own (started with the first
/// request), so the store's operations never wait for one. Only the newest request is kept: one not
/// yet begun is replaced by a later one. A failed write is logged and leaves the old file; the next
/// load then reads more from the folders, nothing else. Going away abandons a write in progress
/// (the old file stays whole) and waits for the thread. Thread-safe.
class IndexSnapshotWriter {
public:
    IndexSnapshotWriter() = default;
    ~IndexSnapshotWriter();
    IndexSnapshotWriter(const IndexSnapshotWriter&) = delete;
    IndexSnapshotWriter& operator=(const IndexSnapshotWriter&) = delete;

    /// Asks for a snapshot under the store root `root` of `records` (light records, shared: nothing
    /// is copied) read since `readSince`.
    void schedule(std::filesystem::path root, std::vector<MessagePtr> records,
                  std::chrono::system_clock::time_point readSince);
    /// Waits until every request made so far is written or has failed.
    void flush();

private:
    struct Request {
        std::filesystem::path root;
        std::vector<MessagePtr> records;
        std::chrono::system_clock::time_point readSince;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace postlark

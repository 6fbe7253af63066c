// IndexSnapshotWriter.hpp - writing index snapshots on a thread of their own.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/MessageFolderIdentity.hpp"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace postlark {

/// Writes `IndexSnapshot` files on one thread for the whole process (started with the first
/// request), so no store operation waits for one. Per store root only the newest request is kept:
/// one not yet begun is replaced by a later one. A request holds only the root and shared records,
/// so it may outlive the store that made it. A failed write is logged and leaves the old file; the
/// next load then reads more from the folders, nothing else. The thread runs at a lower priority. At
/// the end of the process the requests made so far are written (the stores closed last ask for the
/// snapshot the next start reads) and the thread is waited for. Thread-safe.
class IndexSnapshotWriter {
public:
    /// The process's writer.
    static IndexSnapshotWriter& shared();

    ~IndexSnapshotWriter();
    IndexSnapshotWriter(const IndexSnapshotWriter&) = delete;
    IndexSnapshotWriter& operator=(const IndexSnapshotWriter&) = delete;

    /// Asks for a snapshot under the store root `root` of `records` (light records, shared: nothing
    /// is copied) with the identities of their folders (same order; nothing where unproven).
    void schedule(const std::filesystem::path& root, std::vector<MessagePtr> records,
                  std::vector<std::optional<MessageFolderIdentity>> identities);
    /// Waits until every request made so far is written or has failed.
    void flush();

private:
    IndexSnapshotWriter() = default;

    struct Request {
        std::vector<MessagePtr> records;
        std::vector<std::optional<MessageFolderIdentity>> identities;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::filesystem::path, Request> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace postlark

// SearchTextWriter.hpp - keeps a store's search text file filled, on a thread of its own.
#pragma once

#include "model/EmailMessage.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace postlark {

class SearchTextFile;

/// The one writer of a store's `SearchTextFile`. After each index load it derives and stores the
/// texts of every record that has none (a new file, or messages changed behind the program's back),
/// then rewrites the file when dead texts dominate it; afterwards it stores the texts of each message
/// the store writes and the new key of each message rewritten without a change the texts read. The
/// texts are derived from the metadata.json on disk, and only when it still reads as the record's key
/// says: a record changed meanwhile is handed over again in its new version.
///
/// Works on a thread of its own, started with the first hand-over, so the store's operations only
/// queue; a load's records are filled before later hand-overs, in batches on the store's helper
/// threads (`ParallelWork`). Hand-overs never fail and never block on disk. Dropping the writer stops
/// it after the batch at hand; what was still queued is stored by the next load's fill instead.
class SearchTextWriter {
public:
    /// Writes into `file`, reading message files below `root`.
    SearchTextWriter(std::shared_ptr<SearchTextFile> file, std::filesystem::path root);
    SearchTextWriter(const SearchTextWriter&) = delete;
    SearchTextWriter& operator=(const SearchTextWriter&) = delete;
    ~SearchTextWriter();

    /// Every record of a fresh index load; replaces a fill not done yet.
    void fill(std::vector<MessagePtr> records);
    /// A record the store wrote.
    void add(MessagePtr record);
    /// A record the store rewrote without changing what its texts read: it gets the texts stored under
    /// `oldKey`, or, when there are none, texts of its own.
    void alias(MessagePtr record, std::uint64_t oldKey);
    /// Blocks until everything handed over before the call has been written (or found not writable).
    void waitUntilIdle();

private:
    struct Operation {
        MessagePtr record;
        /// The key whose texts the record gets (`alias`); 0 for an addition.
        std::uint64_t oldKey = 0;
    };

    void enqueue(Operation operation);
    /// Starts the thread on the first hand-over; false when it cannot be started.
    bool started();
    void run();
    void writeFill(std::vector<MessagePtr> records);
    /// Derives and stores the texts of those of `records` that need them.
    void store(const std::vector<MessagePtr>& records);
    bool stopping();

    std::shared_ptr<SearchTextFile> file_;
    std::filesystem::path root_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::vector<MessagePtr>> fill_;
    std::deque<Operation> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

} // namespace postlark

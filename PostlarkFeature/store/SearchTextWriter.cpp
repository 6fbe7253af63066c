// SearchTextWriter.cpp - keeps a store's search text file filled, on a thread of its own.
#include "store/SearchTextWriter.hpp"

#include "store/LightRecord.hpp"
#include "store/MessageFile.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchTextFile.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace postlark {

namespace {

/// Records derived and written together: a few megabytes of texts at a time.
constexpr std::size_t batchSize = 512;

} // namespace

SearchTextWriter::SearchTextWriter(std::shared_ptr<SearchTextFile> file, std::filesystem::path root)
    : file_(std::move(file)), root_(std::move(root)) {}

SearchTextWriter::~SearchTextWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SearchTextWriter::fill(std::vector<MessagePtr> records) {
    {
        std::lock_guard lock(mutex_);
        if (!started())
            return;
        fill_ = std::move(records);
    }
    wake_.notify_one();
}

void SearchTextWriter::add(MessagePtr record) {
    enqueue(Operation{std::move(record), 0});
}

void SearchTextWriter::alias(MessagePtr record, std::uint64_t oldKey) {
    enqueue(Operation{std::move(record), oldKey});
}

void SearchTextWriter::enqueue(Operation operation) {
    {
        std::lock_guard lock(mutex_);
        if (!started())
            return;
        queue_.push_back(std::move(operation));
    }
    wake_.notify_one();
}

bool SearchTextWriter::started() {
    if (thread_.joinable())
        return true;
    if (failed_ || stopping_)
        return false;
    try {
        thread_ = std::thread([this] { run(); });
        return true;
    } catch (const std::system_error&) {
        // No thread to write with: the file keeps what it has, and the rest stays in memory.
        failed_ = true;
        file_->close();
        return false;
    }
}

void SearchTextWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock,
               [this] { return stopping_ || !thread_.joinable() || (!busy_ && !fill_ && queue_.empty()); });
}

bool SearchTextWriter::stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void SearchTextWriter::run() {
    // Texts are a cache: when the machine is busy, capture and searches go first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    // Opened here, off the store's lock: reading the entries of a large store takes a while.
    const bool usable = file_->open();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || fill_ || !queue_.empty(); });
        if (stopping_)
            break;
        busy_ = true;
        if (fill_) {
            std::vector<MessagePtr> records = std::move(*fill_);
            fill_.reset();
            lock.unlock();
            if (usable)
                writeFill(std::move(records));
            lock.lock();
        } else {
            // Additions in order, in batches; an alias in its place among them.
            std::vector<MessagePtr> batch;
            std::optional<Operation> alias;
            while (!queue_.empty() && batch.size() < batchSize && !alias) {
                Operation& next = queue_.front();
                if (next.oldKey == 0)
                    batch.push_back(std::move(next.record));
                else if (batch.empty())
                    alias = std::move(next);
                else
                    break;
                queue_.pop_front();
            }
            lock.unlock();
            if (usable) {
                store(batch);
                // Without texts under the old key (they were never stored: the file had changed
                // again by the time the addition was written), the record gets texts of its own.
                if (alias &&
                    !file_->alias(alias->record->id, alias->oldKey, LightRecord::textsKey(alias->record)))
                    store({alias->record});
            }
            batch.clear(); // records are let go outside the lock
            alias.reset();
            lock.lock();
        }
        busy_ = false;
        if (!fill_ && queue_.empty())
            idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

void SearchTextWriter::writeFill(std::vector<MessagePtr> records) {
    std::vector<MessagePtr> batch;
    for (std::size_t start = 0; start < records.size(); start += batchSize) {
        if (stopping())
            return;
        const std::size_t end = std::min(records.size(), start + batchSize);
        batch.assign(records.begin() + static_cast<std::ptrdiff_t>(start),
                     records.begin() + static_cast<std::ptrdiff_t>(end));
        store(batch);
    }
    std::vector<std::pair<UUID, std::uint64_t>> live;
    live.reserve(records.size());
    for (const MessagePtr& record : records)
        if (const std::uint64_t key = LightRecord::textsKey(record))
            live.emplace_back(record->id, key);
    if (!stopping() && SearchTextFile::worthCompacting(file_->usage(live)))
        file_->compact(live);
}

void SearchTextWriter::store(const std::vector<MessagePtr>& records) {
    if (records.empty() || !file_->writable())
        return;
    const MessageFile::Root root(root_);
    std::vector<std::optional<SearchTextFile::Item>> derived(records.size());
    ParallelWork::forEach(
        records.size(),
        [&](std::size_t i) {
            const MessagePtr& record = records[i];
            const std::uint64_t key = LightRecord::textsKey(record);
            if (key == 0 || file_->find(record->id, key))
                return;
            try {
                std::optional<LightRecord::SearchBodies> bodies = LightRecord::searchBodiesOf(record, &root, LightRecord::BodiesFor::storedTexts);
                // The texts must come from the very file the key names: a record whose file has
                // changed since is stale, and its newer version is handed over by itself.
                if (!bodies || bodies->digest != key)
                    return;
                derived[i] = SearchTextFile::Item{
                    record->id, key,
                    SearchTexts::derive(*record, bodies->htmlBody, bodies->textBody, bodies->plainTextBody)};
            } catch (const std::exception&) {
                // unreadable now (deleted meanwhile, say): nothing to store
            }
        },
        // Two threads at most: a fill runs beside the program's start and its searches.
        batchSize / 2);
    std::vector<SearchTextFile::Item> items;
    for (std::optional<SearchTextFile::Item>& item : derived)
        if (item)
            items.push_back(std::move(*item));
    file_->append(items);
}

} // namespace postlark

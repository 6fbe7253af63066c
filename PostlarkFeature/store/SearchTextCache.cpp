// SearchTextCache.cpp - derived search texts kept per immutable message record.
#include "store/SearchTextCache.hpp"

#include "store/LightRecord.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace postlark {

namespace {

std::atomic<std::size_t> totalBytes{0};

struct Entry {
    explicit Entry(const MessagePtr& record) : owner(record) {}
    std::weak_ptr<const EmailMessage> owner;
    SearchTextCache::Texts texts;
};

struct Shard {
    std::mutex mutex;
    std::unordered_map<const EmailMessage*, Entry> entries;
    // Sweep once the map has grown to this size, so sweeps cost O(1) per insertion on average.
    std::size_t sweepAt = 256;
};

constexpr std::size_t shardCount = 32;

std::array<Shard, shardCount>& shards() {
    // Never destroyed: waits on pool threads may still look up while static destructors run.
    static auto* all = new std::array<Shard, shardCount>();
    return *all;
}

Shard& shardFor(const EmailMessage* key) {
    return shards()[std::hash<const EmailMessage*>{}(key) % shardCount];
}

// The same object: the same address and the same ownership. A weak reference keeps the
// ownership block alive, so a later record can never share it.
bool isSameRecord(const Entry& entry, const MessagePtr& message) {
    return !entry.owner.owner_before(message) && !message.owner_before(entry.owner);
}

void sweep(Shard& shard) {
    std::erase_if(shard.entries, [](const auto& item) { return item.second.owner.expired(); });
    shard.sweepAt = std::max<std::size_t>(256, 2 * shard.entries.size());
}

} // namespace

SearchTextCache::Texts::~Texts() {
    totalBytes -= bytes_;
}

void SearchTextCache::CompactText::assign(std::string_view text) {
    bytes_ = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(bytes_.get(), text.data(), text.size());
    size_ = text.size();
}

void SearchTextCache::Texts::keep(SharedText& slot, std::atomic<bool>& built, const std::string& text) {
    // The bytes count until the last record sharing the block has gone.
    auto* block = new CompactText;
    block->assign(text);
    totalBytes += block->size();
    slot = SharedText(block, [](const CompactText* gone) {
        totalBytes -= gone->size();
        delete gone;
    });
    built.store(true, std::memory_order_release);
}

void SearchTextCache::Texts::inherit(const Texts& from) {
    // A slot is read only after its flag is seen set, and never written again after that.
    auto take = [](std::once_flag& once, SharedText& slot, std::atomic<bool>& built, const SharedText& source,
                   const std::atomic<bool>& sourceBuilt) {
        if (!sourceBuilt.load(std::memory_order_acquire))
            return;
        std::call_once(once, [&] {
            slot = source;
            built.store(true, std::memory_order_release);
        });
    };
    take(fieldOnce_, fieldText_, fieldBuilt_, from.fieldText_, from.fieldBuilt_);
    take(listOnce_, listText_, listBuilt_, from.listText_, from.listBuilt_);
}

void SearchTextCache::Texts::store(CompactText& field, const std::string& text) {
    field.assign(text);
    bytes_ += field.size();
    totalBytes += field.size();
    if (&field == &searchText_)
        searchBuilt_.store(true, std::memory_order_release);
}

namespace {

std::mutex fullSweepMutex;
std::size_t refusalsSinceFullSweep = 0;
std::size_t entriesAfterFullSweep = 0;

/// Called when the cache refuses a record for want of room: the texts of records that have gone
/// still count until their shard is swept, which a store reloaded with new records reaches long
/// before its own records fill the cache. So every shard is swept at the first refusal, and again
/// only after refusals amounting to a quarter of the entries then left, which keeps the cost per
/// lookup constant when the cache is truly full. Whether a sweep ran.
bool sweepAllForRoom() {
    {
        std::lock_guard guard(fullSweepMutex);
        if (refusalsSinceFullSweep++ < entriesAfterFullSweep / 4)
            return false;
        refusalsSinceFullSweep = 0;
    }
    std::size_t left = 0;
    for (Shard& shard : shards()) {
        std::lock_guard guard(shard.mutex);
        sweep(shard);
        left += shard.entries.size();
    }
    std::lock_guard guard(fullSweepMutex);
    entriesAfterFullSweep = left;
    return true;
}

} // namespace

SearchTextCache::Texts* SearchTextCache::textsFor(const MessagePtr& message) {
    // A pointer that owns nothing (made by aliasing an empty one) has no lifetime to check against.
    if (!message || message.use_count() == 0)
        return nullptr;
    Memo* memo = LightRecord::searchTextMemo(message);
    if (memo)
        if (Texts* remembered = memo->texts_.load(std::memory_order_acquire))
            return remembered;
    Texts* texts = lookUp(message);
    if (memo && texts)
        memo->texts_.store(texts, std::memory_order_release);
    return texts;
}

SearchTextCache::Texts* SearchTextCache::lookUp(const MessagePtr& message) {
    Shard& shard = shardFor(message.get());
    for (bool swept = false;; swept = true) {
        {
            std::lock_guard guard(shard.mutex);
            auto found = shard.entries.find(message.get());
            if (found != shard.entries.end()) {
                if (isSameRecord(found->second, message))
                    return &found->second.texts;
                // Another owner at this address. Only a dead record's entry may go (nobody can be
                // reading it any more); anything stranger is evaluated without the cache.
                if (!found->second.owner.expired())
                    return nullptr;
                shard.entries.erase(found);
            }
            if (totalBytes.load(std::memory_order_relaxed) < byteLimit) {
                if (shard.entries.size() + 1 >= shard.sweepAt)
                    sweep(shard);
                auto [inserted, added] =
                    shard.entries.emplace(std::piecewise_construct, std::forward_as_tuple(message.get()),
                                          std::forward_as_tuple(message));
                return &inserted->second.texts;
            }
        }
        if (swept || !sweepAllForRoom())
            return nullptr;
    }
}

void SearchTextCache::carryOver(const MessagePtr& from, const MessagePtr& to) {
    if (!from || !to || from == to)
        return;
    Texts* source = nullptr;
    {
        // Looked up without creating: a record never searched has nothing to hand on.
        Shard& shard = shardFor(from.get());
        std::lock_guard guard(shard.mutex);
        auto found = shard.entries.find(from.get());
        if (found == shard.entries.end() || !isSameRecord(found->second, from))
            return;
        source = &found->second.texts; // stays put while `from` lives
    }
    if (Texts* target = textsFor(to))
        target->inherit(*source);
}

std::size_t SearchTextCache::entryCount() {
    std::size_t count = 0;
    for (Shard& shard : shards()) {
        std::lock_guard guard(shard.mutex);
        count += shard.entries.size();
    }
    return count;
}

std::size_t SearchTextCache::byteCount() {
    return totalBytes.load();
}

} // namespace postlark

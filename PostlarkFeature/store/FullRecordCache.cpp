// FullRecordCache.cpp - the bodies of recently read full records, bounded by bytes.
#include "store/FullRecordCache.hpp"

namespace postlark {

namespace {

std::size_t sizeOf(const FullRecordCache::Bodies& bodies) {
    return bodies.htmlBody.value_or("").size() + bodies.textBody.value_or("").size() +
           bodies.plainTextBody.value_or("").size();
}

/// The same object, not merely an equal one: a weak reference keeps the ownership block alive, so
/// no later record can share it.
bool isVersion(const std::weak_ptr<const EmailMessage>& kept, const MessagePtr& version) {
    return !kept.owner_before(version) && !version.owner_before(kept);
}

} // namespace

std::shared_ptr<const FullRecordCache::Bodies> FullRecordCache::find(const MessagePtr& version) {
    if (!version)
        return nullptr;
    auto found = byID_.find(version->id);
    if (found == byID_.end())
        return nullptr;
    if (!isVersion(found->second->version, version)) {
        erase(found->second); // another version is indexed now: these bodies may be stale
        return nullptr;
    }
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->bodies;
}

void FullRecordCache::insert(const MessagePtr& version, std::shared_ptr<const Bodies> bodies) {
    if (!version || !bodies)
        return;
    if (auto found = byID_.find(version->id); found != byID_.end())
        erase(found->second);
    const std::size_t bytes = sizeOf(*bodies);
    if (bytes > byteLimit)
        return;
    entries_.push_front({version->id, version, std::move(bodies), bytes});
    byID_[version->id] = entries_.begin();
    bytes_ += bytes;
    while (bytes_ > byteLimit)
        erase(std::prev(entries_.end()));
}

void FullRecordCache::clear() {
    entries_.clear();
    byID_.clear();
    bytes_ = 0;
}

void FullRecordCache::erase(std::list<Entry>::iterator entry) {
    bytes_ -= entry->bytes;
    byID_.erase(entry->id);
    entries_.erase(entry);
}

} // namespace postlark

// EmailStorageTags.cpp - the store's tag operations.
#include "store/EmailStorage.hpp"

#include "model/MessageTags.hpp"
#include "store/SearchTextCache.hpp"
#include "text/UnicodeSets.hpp"

#include <unordered_set>

namespace postlark {

// MARK: - Tags

MessagePtr EmailStorage::commitTags(MessagePtr record, const std::vector<std::string>& candidate) {
    std::vector<std::string> normalized = MessageTags::normalizeTags(candidate);
    // When normalizing leaves the list as it is, nothing is saved and the caller gets back the
    // same record.
    if (normalized == record->tags())
        return record;
    EmailMessage updated = *record;
    updated.setTags(std::move(normalized));
    saveLocked(updated);
    // The caller gets the record the index holds after the save, not the local copy `updated`.
    MessagePtr written = index_.find(updated.id);
    SearchTextCache::carryOver(record, written);
    return written;
}

MessagePtr EmailStorage::setTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    ChangeLock lock(*this);
    // The change is applied to the store's current version of the message, not to the caller's
    // copy, which may be older.
    return commitTags(currentVersionLocked(message), tags);
}

MessagePtr EmailStorage::addTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    ChangeLock lock(*this);
    MessagePtr current = currentVersionLocked(message);
    std::vector<std::string> candidate = current->tags();
    // The added tags are only appended here; normalizing and the check for an unchanged list
    // happen in `commitTags`.
    candidate.insert(candidate.end(), tags.begin(), tags.end());
    return commitTags(std::move(current), candidate);
}

MessagePtr EmailStorage::removeTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    ChangeLock lock(*this);
    MessagePtr current = currentVersionLocked(message);
    std::unordered_set<std::string> removal;
    // Tags are matched by `MessageTags::key` of their normalized form, not by exact spelling, so
    // one removal entry can drop any stored tag with the same key.
    for (const std::string& tag : MessageTags::normalizeTags(tags))
        removal.insert(MessageTags::key(tag));
    std::vector<std::string> candidate;
    for (const std::string& tag : current->tags())
        if (!removal.contains(MessageTags::key(tag)))
            candidate.push_back(tag);
    return commitTags(std::move(current), candidate);
}

std::int64_t EmailStorage::renameTag(const std::string& oldName, const std::string& newName) {
    ChangeLock lock(*this);
    ensureIndexLoaded();
    std::optional<std::string> newTag = MessageTags::normalizeTag(newName);
    // A new name that does not normalize to a tag renames nothing and reports 0.
    if (!newTag)
        return 0;
    const std::string key = MessageTags::key(UnicodeSets::trimmed(oldName, &UnicodeSets::isBlank));
    std::int64_t changed = 0;
    for (const UUID& id : index_.idsForTag(key)) {
        MessagePtr before = index_.find(id);
        if (!before)
            continue;
        std::vector<std::string> candidate = before->tags();
        for (std::string& tag : candidate)
            if (MessageTags::key(tag) == key)
                tag = *newTag;
        MessagePtr after = commitTags(currentVersionLocked(*before), candidate);
        // A message counts only if its tags really changed.
        if (after->tags() != before->tags())
            ++changed;
    }
    return changed;
}

std::int64_t EmailStorage::deleteTag(const std::string& name) {
    ChangeLock lock(*this);
    ensureIndexLoaded();
    const std::string key = MessageTags::key(UnicodeSets::trimmed(name, &UnicodeSets::isBlank));
    std::int64_t count = 0;
    // Every indexed message listed under the key is counted once, whatever `commitTags` then does.
    for (const UUID& id : index_.idsForTag(key)) {
        MessagePtr record = index_.find(id);
        if (!record)
            continue;
        std::vector<std::string> candidate;
        for (const std::string& tag : record->tags())
            if (MessageTags::key(tag) != key)
                candidate.push_back(tag);
        commitTags(currentVersionLocked(*record), candidate);
        ++count;
    }
    return count;
}

std::map<std::string, std::int64_t> EmailStorage::tagCounts() {
    // Only reads the index, so the plain store lock is taken here, not a `ChangeLock`.
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return index_.tagCounts();
}

std::map<std::string, std::int64_t> EmailStorage::visibleTagCounts() {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return index_.visibleTagCounts();
}

} // namespace postlark

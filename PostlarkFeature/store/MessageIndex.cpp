// MessageIndex.cpp - ordered id lists, counters and tag entries of the store's index.
#include "store/MessageIndex.hpp"

#include "model/MessageTags.hpp"

#include <atomic>

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

/// Stored (ascending) order: older first; equal times put the smaller id first. The reverse of the
/// display order.
bool storedBefore(const EmailMessage& a, const EmailMessage& b) {
    // Times decide first, and the id breaks ties, so the order is total and each record has
    // exactly one position. Example: two messages at 100 s with ids a < b store a first, so the
    // display order shows b first.
    if (a.receivedAt.secondsSinceReference != b.receivedAt.secondsSinceReference)
        return a.receivedAt.secondsSinceReference < b.receivedAt.secondsSinceReference;
    return a.id < b.id;
}

// Visible means not in the Trash. This decides membership of orderVisible_ and of the visible
// counters and totals.
bool isVisible(const EmailMessage& message) {
    return !message.isInTrash();
}

} // namespace

// spellings is a std::map, so its first key is the smallest. Example: {"Work": 1, "work": 2}
// yields "Work".
std::optional<std::string> MessageIndex::TagEntry::smallestSpelling() const {
    if (spellings.empty())
        return std::nullopt;
    return spellings.begin()->first; // std::string compares bytes, i.e. code points in UTF-8
}

// upper_bound places the message after every element that is not stored after it, so a message
// newer than all others gets list.size() and is appended. Example: stored times 10, 20, 30 and a
// message at 25 gives index 2.
std::size_t MessageIndex::insertionIndex(const EmailMessage& message, const OrderList& list) const {
    auto position = std::upper_bound(
        list.begin(), list.end(), message,
        [](const EmailMessage& m, const MessagePtr& other) { return storedBefore(m, *other); });
    return static_cast<std::size_t>(position - list.begin());
}

// One static counter serves every MessageIndex value, so no two values get the same stamp. It is
// atomic, so indexes on other threads also draw distinct numbers. The pre-increment makes the
// first stamp 1.
std::uint64_t MessageIndex::nextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Only a real insertion changes the generation, so adding a known folder keeps cached listings
// valid.
void MessageIndex::addFolder(const std::string& folder) {
    if (folders_.insert(folder).second)
        touch();
}

void MessageIndex::eraseFolder(const std::string& folder) {
    if (folders_.erase(folder) != 0)
        touch();
}

// A null pointer is ignored before any touch, so the generation stays unchanged.
void MessageIndex::upsert(MessagePtr message) {
    if (!message)
        return;
    touch();
    // Taking out any earlier record with this id first removes its list positions, counters and
    // tag entries, so the additions below do not count it twice. A record whose time changed moves
    // to its new place. The generation logged below is read after remove's own touch, so it is
    // this upsert's final stamp.
    remove(message->id);
    const EmailMessage& m = *message;
    changes_.push_back({generation_, m.id});
    // When the log grows past capacity, the dropped entry's generation becomes changesFrom_. A
    // later listingSince with an older stamp then gets the whole listing. Example: the 8193rd
    // logged upsert pops the first one.
    if (changes_.size() > changeLogCapacity) {
        changesFrom_ = changes_.front().generation;
        changes_.pop_front();
    }
    byID_[m.id] = message;
    orderAll_.insert(orderAll_.begin() + static_cast<std::ptrdiff_t>(insertionIndex(m, orderAll_)), message);
    if (isVisible(m))
        orderVisible_.insert(
            orderVisible_.begin() + static_cast<std::ptrdiff_t>(insertionIndex(m, orderVisible_)), message);
    // Balanced by decrementFolderCount in remove, or by the erase in removeFolder.
    ++folderCounts_[m.folder];
    addTagEntries(m.tags(), m.id);
    if (!m.isRead) {
        ++unreadAll_;
        if (isVisible(m))
            ++unreadVisible_;
    }
    countScope(m, 1);
}

// An unknown id returns before touch, so the generation stays the same.
void MessageIndex::remove(const UUID& id) {
    auto found = byID_.find(id);
    if (found == byID_.end())
        return;
    touch();
    // Moving the pointer out keeps the record alive for the list searches and counter updates
    // after its map entry is erased.
    MessagePtr record = std::move(found->second);
    byID_.erase(found);

    // The lists are sorted by the record's own time and id, so a binary search finds its position;
    // fall back to a linear search should the lists ever disagree with the record.
    auto erase = [&](OrderList& list) {
        auto it = std::lower_bound(
            list.begin(), list.end(), *record,
            [](const MessagePtr& element, const EmailMessage& m) { return storedBefore(*element, m); });
        if (it == list.end() || (*it)->id != id)
            it = std::find_if(list.begin(), list.end(),
                              [&](const MessagePtr& element) { return element->id == id; });
        if (it != list.end())
            list.erase(it);
    };
    erase(orderAll_);
    // orderVisible_ only ever receives records that passed this test.
    if (isVisible(*record))
        erase(orderVisible_);
    decrementFolderCount(record->folder);
    removeTagEntries(record->tags(), id);
    if (!record->isRead) {
        --unreadAll_;
        if (isVisible(*record))
            --unreadVisible_;
    }
    countScope(*record, -1);
}

// Ids are gathered first, so byID_ is not erased from while the range-for walks it.
void MessageIndex::removeFolder(const std::string& folder) {
    std::unordered_set<UUID> removed;
    for (const auto& [id, record] : byID_)
        if (record->folder == folder)
            removed.insert(id);
    if (removed.empty())
        return;
    touch();
    // Messages of the folder named trashFolderName are treated as outside orderVisible_ and
    // unreadVisible_, so those are left alone for them.
    bool isTrash = folder == trashFolderName;
    for (const UUID& id : removed) {
        auto found = byID_.find(id);
        const EmailMessage& record = *found->second;
        removeTagEntries(record.tags(), id);
        if (!record.isRead) {
            --unreadAll_;
            if (!isTrash)
                --unreadVisible_;
        }
        countScope(record, -1);
        byID_.erase(found);
    }
    // One erase_if pass per list removes all the folder's records, instead of one shifting erase
    // per message.
    auto isRemoved = [&](const MessagePtr& record) { return removed.count(record->id) != 0; };
    std::erase_if(orderAll_, isRemoved);
    if (!isTrash)
        std::erase_if(orderVisible_, isRemoved);
    // The folder's count is dropped whole, rather than lowered once per message.
    folderCounts_.erase(folder);
}

MessageIndex MessageIndex::build(const std::vector<MessagePtr>& records, std::set<std::string> folders) {
    MessageIndex index;
    index.folders_ = std::move(folders);
    index.byID_.reserve(records.size());
    for (const MessagePtr& record : records)
        if (record)
            index.byID_[record->id] = record; // a later record with the same id wins, as with upserts

    index.orderAll_.reserve(index.byID_.size());
    // byID_ yields records in hash order. The sort below restores the stored order, and because
    // ids are unique there are no ties.
    for (const auto& [id, record] : index.byID_) {
        index.orderAll_.push_back(record);
        ++index.folderCounts_[record->folder];
        index.addTagEntries(record->tags(), id);
        if (!record->isRead) {
            ++index.unreadAll_;
            if (isVisible(*record))
                ++index.unreadVisible_;
        }
        index.countScope(*record, 1);
    }
    std::sort(index.orderAll_.begin(), index.orderAll_.end(),
              [](const MessagePtr& a, const MessagePtr& b) { return storedBefore(*a, *b); });
    index.orderVisible_.reserve(index.orderAll_.size());
    // Filtering the already sorted list keeps orderVisible_ sorted without a second sort.
    for (const MessagePtr& record : index.orderAll_)
        if (isVisible(*record))
            index.orderVisible_.push_back(record);
    return index;
}

std::size_t MessageIndex::size(bool withTrash) const {
    return withTrash ? orderAll_.size() : orderVisible_.size();
}

const MessagePtr& MessageIndex::at(std::size_t position, bool withTrash) const {
    // An out-of-range position returns a reference to this static null pointer. The pointer lives
    // for the whole program, so the reference stays valid.
    static const MessagePtr none;
    const OrderList& list = withTrash ? orderAll_ : orderVisible_;
    if (position >= list.size())
        return none;
    // Position 0 maps to the last stored element, which is the newest. Example: with size 5,
    // position 1 reads index 3.
    return list[list.size() - 1 - position];
}

std::vector<MessagePtr> MessageIndex::messages(bool withTrash) const {
    const OrderList& list = withTrash ? orderAll_ : orderVisible_;
    return {list.rbegin(), list.rend()};
}

std::vector<UUID> MessageIndex::orderedIDs(bool withTrash) const {
    const OrderList& list = withTrash ? orderAll_ : orderVisible_;
    std::vector<UUID> ids;
    ids.reserve(list.size());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        ids.push_back((*it)->id);
    return ids;
}

MessagePtr MessageIndex::find(const UUID& id) const {
    auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : found->second;
}

MessageIndex::Listing MessageIndex::listingSince(std::optional<std::uint64_t> since, bool withTrash) const {
    // A stamp older than changesFrom_ may predate dropped log entries, so only the whole listing
    // is complete.
    if (!since || *since < changesFrom_)
        return {messages(withTrash), generation_, true};
    Listing result{{}, generation_, false};
    // changes_ is ordered by generation because each upsert appends a newer stamp. upper_bound
    // finds the first entry made after since.
    auto first =
        std::upper_bound(changes_.begin(), changes_.end(), *since,
                         [](std::uint64_t stamp, const Change& change) { return stamp < change.generation; });
    // An id upserted several times after since is reported once.
    std::unordered_set<UUID> taken;
    for (auto it = first; it != changes_.end(); ++it) {
        if (!taken.insert(it->id).second)
            continue;
        // The current record is looked up, so removed ids yield null and are skipped. Trash
        // records are also skipped unless withTrash is set.
        MessagePtr record = find(it->id);
        if (record && (withTrash || isVisible(*record)))
            result.messages.push_back(std::move(record));
    }
    // Comparing b before a reverses the stored order, giving the newest first.
    std::sort(result.messages.begin(), result.messages.end(),
              [](const MessagePtr& a, const MessagePtr& b) { return storedBefore(*b, *a); });
    return result;
}

std::vector<UUID> MessageIndex::idsForTag(const std::string& key) const {
    // key is looked up as given; MessageTags::key is not applied here.
    auto found = tagsByFold_.find(key);
    if (found == tagsByFold_.end())
        return {};
    return {found->second.ids.begin(), found->second.ids.end()};
}

std::map<std::string, std::int64_t> MessageIndex::tagCounts() const {
    std::map<std::string, std::int64_t> counts;
    for (const auto& [key, entry] : tagsByFold_) {
        if (entry.ids.empty())
            continue;
        if (auto spelling = entry.smallestSpelling())
            counts[*spelling] = static_cast<std::int64_t>(entry.ids.size());
    }
    return counts;
}

std::map<std::string, std::int64_t> MessageIndex::visibleTagCounts() const {
    std::map<std::string, std::int64_t> counts;
    // Each key's spellings map is ordered, so its first key is the smallest spelling.
    for (const auto& [key, spellings] : visibleTagSpellings_) {
        if (spellings.empty())
            continue;
        // Tags are de-duplicated per message ignoring case, so each message adds one spelling.
        std::int64_t messages = 0;
        for (const auto& [spelling, count] : spellings)
            messages += count;
        counts[spellings.begin()->first] = messages;
    }
    return counts;
}

void MessageIndex::countScope(const EmailMessage& message, std::int64_t delta) {
    // An absent size counts 0. A delta of -1 negates the amount for removal.
    const std::int64_t size = message.size.value_or(0) * delta;
    sizeAll_ += size;
    if (!message.isRead) {
        // operator[] may create an entry at 0. Entries that fall to 0 or below are erased, so only
        // folders with unread messages keep one.
        std::int64_t& unread = folderUnread_[message.folder];
        unread += delta;
        if (unread <= 0)
            folderUnread_.erase(message.folder);
    }
    // Trash messages add to sizeAll_ and folderUnread_ but not to the visible totals or tag
    // spellings.
    if (!isVisible(message))
        return;
    sizeVisible_ += size;
    for (const std::string& tag : message.tags()) {
        const std::string key = MessageTags::key(tag);
        auto& spellings = visibleTagSpellings_[key];
        std::int64_t& count = spellings[tag];
        count += delta;
        // A spelling whose count reaches zero is dropped, and the key goes once no spelling
        // remains.
        if (count > 0)
            continue;
        spellings.erase(tag);
        if (spellings.empty())
            visibleTagSpellings_.erase(key);
    }
}

void MessageIndex::addTagEntries(const std::vector<std::string>& tags, const UUID& id) {
    for (const std::string& tag : tags) {
        // ids is a set, so a message adds its id once per key while each spelling's count rises by
        // one.
        TagEntry& entry = tagsByFold_[MessageTags::key(tag)];
        entry.ids.insert(id);
        ++entry.spellings[tag];
    }
}

void MessageIndex::removeTagEntries(const std::vector<std::string>& tags, const UUID& id) {
    for (const std::string& tag : tags) {
        // find is used rather than operator[], so removal never creates entries.
        auto found = tagsByFold_.find(MessageTags::key(tag));
        if (found == tagsByFold_.end())
            continue;
        TagEntry& entry = found->second;
        entry.ids.erase(id);
        auto spelling = entry.spellings.find(tag);
        if (spelling != entry.spellings.end()) {
            // A count of 1 or less erases the spelling instead of leaving a zero.
            if (spelling->second >= 2)
                --spelling->second;
            else
                entry.spellings.erase(spelling);
        }
        // A key no message carries any longer is removed entirely.
        if (entry.ids.empty())
            tagsByFold_.erase(found);
    }
}

void MessageIndex::decrementFolderCount(const std::string& folder) {
    auto found = folderCounts_.find(folder);
    if (found == folderCounts_.end())
        return;
    // A count of 1 is erased rather than kept at 0, so folderCounts_ holds only folders with
    // messages. An unknown folder is a no-op.
    if (found->second <= 1)
        folderCounts_.erase(found);
    else
        --found->second;
}

} // namespace postlark

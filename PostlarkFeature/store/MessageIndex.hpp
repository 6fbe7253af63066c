// MessageIndex.hpp - the store's in-memory picture of every message on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace postlark {

/// Every indexed record by id, the records in display order (all messages, and those outside the
/// Trash), per-folder counts, unread counters, tag entries, byte totals and the known folder names.
///
/// Display order ("message order"): newer `receivedAt` first; equal times put the greater id first.
/// The order is kept incrementally as the records themselves, so listings and pages never sort or
/// look up: a listing is a copy of pointers. Records are shared
/// (`MessagePtr`), so no operation copies a record. Not thread-safe: only the store touches it,
/// inside its serialised operations.
class MessageIndex {
public:
    /// One tag (keyed by its lower-case form): the messages carrying it in any spelling, and how
    /// many carry each exact spelling.
    struct TagEntry {
        std::unordered_set<UUID> ids;
        std::map<std::string, std::int64_t> spellings;

        /// The smallest spelling in code-point order (upper case first); nothing when none.
        std::optional<std::string> smallestSpelling() const;
    };

    /// Records of a listing as of one index stamp: the whole listing, or only the records stored
    /// or changed since an earlier stamp.
    struct Listing {
        /// Newest first.
        std::vector<MessagePtr> messages;
        /// The index's `generation` when they were read.
        std::uint64_t generation = 0;
        /// Whether `messages` is the whole listing rather than the changes.
        bool isWhole = true;
    };

    /// How many upserts the change log keeps; an older stamp gets the whole listing.
    static constexpr std::size_t changeLogCapacity = 8192;

    /// Inserts the record, replacing and re-positioning any record with the same id, and notes it
    /// in the change log.
    void upsert(MessagePtr message);
    /// Removes the message with that id; nothing when it is not indexed.
    void remove(const UUID& id);
    /// Removes every message whose folder is exactly `folder`. `folders` is not changed.
    void removeFolder(const std::string& folder);

    /// The same index as upserting `records` one by one (a later record with an id replaces an
    /// earlier one), built with one sort instead of one shifting insertion per record.
    static MessageIndex build(const std::vector<MessagePtr>& records, std::set<std::string> folders);

    /// Number of messages in the listing (with or without the Trash).
    std::size_t size(bool withTrash) const;
    /// The record at `position` of the listing (0 = newest); requires position < size(withTrash).
    const MessagePtr& at(std::size_t position, bool withTrash) const;
    /// The whole listing, newest first.
    std::vector<MessagePtr> messages(bool withTrash) const;
    /// The ids of the listing, newest first.
    std::vector<UUID> orderedIDs(bool withTrash) const;
    /// The record with that id, Trash included; nullptr when absent.
    MessagePtr find(const UUID& id) const;
    /// The records of the listing upserted after the stamp `since` (as they are now, newest first;
    /// removed ones are not there), so that a reader who has looked at every record as of `since`
    /// need look only at these. The whole listing when `since` is absent or older than the oldest
    /// upsert the change log still holds (it keeps the last `changeLogCapacity`; each index value
    /// starts its own log, so a stamp of another index value gets the whole listing too).
    Listing listingSince(std::optional<std::uint64_t> since, bool withTrash) const;

    std::int64_t unread(bool withTrash) const { return withTrash ? unreadAll_ : unreadVisible_; }
    /// The sum of the records' `size` (absent counts 0) over the listing.
    std::int64_t totalSize(bool withTrash) const { return withTrash ? sizeAll_ : sizeVisible_; }
    /// Messages per folder; only folders holding messages have an entry.
    const std::map<std::string, std::int64_t>& folderCounts() const { return folderCounts_; }
    /// Unread messages per folder; only folders holding unread messages have an entry.
    const std::map<std::string, std::int64_t>& folderUnread() const { return folderUnread_; }
    /// Folder names known to the store, also those without messages. Only the store's folder-level
    /// operations change it (`addFolder`, `eraseFolder`); the message operations above never do.
    const std::set<std::string>& folders() const { return folders_; }
    void addFolder(const std::string& folder);
    void eraseFolder(const std::string& folder);

    /// A stamp that changes with every change of the index and is never shared by two index
    /// values, so a listing derived from the index can be cached against it.
    std::uint64_t generation() const { return generation_; }

    /// Tag entries keyed by the lower-cased tag.
    const std::unordered_map<std::string, TagEntry>& tagsByFold() const { return tagsByFold_; }
    /// The ids carrying the tag whose lower-case form is `key`, in no particular order.
    std::vector<UUID> idsForTag(const std::string& key) const;
    /// Messages per tag, each tag under its smallest spelling.
    std::map<std::string, std::int64_t> tagCounts() const;
    /// Messages outside the Trash per tag (equal under `MessageTags::key`), each under its smallest
    /// spelling among those messages.
    std::map<std::string, std::int64_t> visibleTagCounts() const;

private:
    using OrderList = std::vector<MessagePtr>;

    /// Position at which `message` belongs in `list` (binary search over the stored order).
    std::size_t insertionIndex(const EmailMessage& message, const OrderList& list) const;
    void addTagEntries(const std::vector<std::string>& tags, const UUID& id);
    void removeTagEntries(const std::vector<std::string>& tags, const UUID& id);
    void decrementFolderCount(const std::string& folder);
    /// Adds (`delta` 1) or takes away (-1) the record's share of the byte totals, per-folder unread
    /// counts and tag counts outside the Trash.
    void countScope(const EmailMessage& message, std::int64_t delta);

    // Both lists are stored oldest first (the reverse of display order), so that the usual insertion,
    // a message newer than all others, appends without shifting the whole list.
    OrderList orderAll_;
    OrderList orderVisible_;
    std::unordered_map<UUID, MessagePtr> byID_;
    std::map<std::string, std::int64_t> folderCounts_;
    std::int64_t unreadAll_ = 0;
    std::int64_t unreadVisible_ = 0;
    std::unordered_map<std::string, TagEntry> tagsByFold_;
    std::int64_t sizeAll_ = 0;
    std::int64_t sizeVisible_ = 0;
    std::map<std::string, std::int64_t> folderUnread_;
    /// Outside the Trash: per `MessageTags::key`, how many messages carry each exact spelling.
    std::unordered_map<std::string, std::map<std::string, std::int64_t>> visibleTagSpellings_;
    std::set<std::string> folders_;
    std::uint64_t generation_ = nextGeneration();
    /// Ids upserted, with the generation each upsert made, oldest first.
    struct Change {
        std::uint64_t generation;
        UUID id;
    };
    std::deque<Change> changes_;
    /// The log holds every upsert made after this stamp.
    std::uint64_t changesFrom_ = generation_;

    static std::uint64_t nextGeneration();
    void touch() { generation_ = nextGeneration(); }
};

} // namespace postlark

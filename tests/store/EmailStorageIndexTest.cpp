// EmailStorageIndexTest.cpp - index loading from disk, repairs, queries and concurrent ingest.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"

#include "text/CaseFolding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <tuple>

namespace postlark {
namespace {

namespace fs = std::filesystem;

// Each test works on the fixture's `storage` under `root` and checks it against `reopened()`,
// whose listing the tests treat as what a fresh load makes of the disk.
class EmailStorageIndexTest : public testing::StoreFixture {
protected:
    // Keeps the listing order, so order-sensitive assertions can compare plain ids instead of
    // whole records; an empty listing gives an empty vector.
    static std::vector<UUID> idsOf(const std::vector<MessagePtr>& messages) {
        std::vector<UUID> ids;
        for (const auto& m : messages)
            ids.push_back(m->id);
        return ids;
    }
    /// Rewrites a message's metadata.json through `change`, behind the store's back.
    void editMetadata(const EmailMessage& message, const std::function<void(nlohmann::json&)>& change) {
        // The file is parsed, changed and written back with two-space indentation; the index is
        // not told, so the edit shows only after a reload, reconcile or fresh load. A file that is
        // not valid JSON makes the parse throw.
        fs::path file = directoryOf(message) / "metadata.json";
        auto json = nlohmann::json::parse(testing::readFileText(file));
        change(json);
        testing::writeFileText(file, json.dump(2));
    }
};

// Read state, tags, a trashed message, a no-op mailbox delete and a hand-made folder must all come
// back identically from disk: same records in the same order, same unread counts, mailbox names
// and tag counts.
TEST_F(EmailStorageIndexTest, ReopenedStoreRebuildsTheSameIndex) {
    std::vector<MessagePtr> stored;
    for (int i = 0; i < 6; ++i)
        stored.push_back(storeMessage("m" + std::to_string(i), i % 2 ? "beta" : "Alpha"));
    storage->setReadState(stored[1]->id, true);
    storage->addTags(*stored[2], {"Urgent", "later"});
    storage->moveToTrash(*stored[3]);
    storage->deleteMailbox("gone"); // unknown name: nothing to remove
    fs::create_directories(root / "empty");
    storage->reloadIndex(); // picks up the hand-made empty folder

    auto fresh = reopened();
    // Both views are checked because including the Trash changes which records are listed and how
    // many are unread.
    for (bool withTrash : {true, false}) {
        SCOPED_TRACE(withTrash);
        auto expected = storage->allMessages(withTrash);
        auto actual = fresh->allMessages(withTrash);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(*actual[i], *expected[i]);
        EXPECT_EQ(fresh->counts(withTrash).unread, storage->counts(withTrash).unread);
    }
    std::vector<std::string> names;
    for (const Mailbox& mailbox : fresh->mailboxes())
        names.push_back(mailbox.name);
    // The empty folder made by hand is listed, and the Trash comes last although its name starts
    // with a dot.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "empty", ".Trash"}));
    EXPECT_EQ(fresh->tagCounts(), storage->tagCounts());
}

// Folders added, moved and removed by hand and a record changed on disk show after a reconcile;
// records that read as before stay the very records callers hold, and a reconcile that finds
// nothing changed changes nothing.
TEST_F(EmailStorageIndexTest, ReconcileSeesTheDiskAndKeepsUnchangedRecords) {
    MessagePtr kept = storeMessage("kept");
    MessagePtr edited = storeMessage("edited");
    MessagePtr removed = storeMessage("removed");
    MessagePtr movedByHand = storeMessage("moved by hand");
    MessagePtr trashed = storeMessage("trashed", "other");
    storage->moveToTrash(*trashed);
    fs::create_directories(root / "emptied");
    // Old enough that the reconcile below passes over the files it finds unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The pointers taken right after this reload are the baseline for the identity checks after
    // the reconcile.
    storage->reloadIndex();
    const MessagePtr keptBefore = storage->message(kept->id);
    const MessagePtr trashedBefore = storage->message(trashed->id);
    std::vector<std::uint64_t> changes;
    // Each notification appends its generation, so the vector's size counts how many times
    // observers were told of a change.
    storage->setChangeObserver([&](std::uint64_t generation) { changes.push_back(generation); });

    // Another program at work: a copied-in mailbox, a removed message and mailbox, a message moved to
    // another mailbox, a record edited and given an old modification time (as a copy keeping times).
    MessagePtr added = EmailStorage(root).store(testing::plainMessage("copied in"), "", {}, "copied");
    fs::remove_all(directoryOf(*removed));
    fs::remove_all(root / "emptied");
    fs::rename(directoryOf(*movedByHand), root / "other" / movedByHand->id.string());
    editMetadata(*edited, [](nlohmann::json& json) { json["subject"] = "edited on disk"; });
    // Backdating by 24 hours means the edit cannot be spotted by a newer modification time; the
    // subject assertion below shows the reconcile still reads it.
    fs::last_write_time(directoryOf(*edited) / "metadata.json",
                        fs::file_time_type::clock::now() - std::chrono::hours(24));

    storage->reconcileIndex();
    // All the disk changes together produce a single notification.
    EXPECT_EQ(changes.size(), 1u);
    // Pointer equality, not value equality: unchanged records must be the very objects handed out
    // before.
    EXPECT_EQ(storage->message(kept->id), keptBefore);
    EXPECT_EQ(storage->message(trashed->id), trashedBefore);
    EXPECT_EQ(storage->message(edited->id)->subject, "edited on disk");
    EXPECT_EQ(storage->message(removed->id), nullptr);
    ASSERT_TRUE(storage->message(added->id));
    ASSERT_TRUE(storage->message(movedByHand->id));
    // The raw message is read from the new holding directory, so the record's paths followed the
    // move.
    EXPECT_EQ(storage->rawData(*storage->message(movedByHand->id)), testing::plainMessage("moved by hand"));
    std::vector<std::string> names;
    for (const Mailbox& mailbox : storage->mailboxes())
        names.push_back(mailbox.name);
    // "copied" comes from the second store, the removed "emptied" folder is gone, and the Trash is
    // still last.
    EXPECT_EQ(names, (std::vector<std::string>{"copied", "inbox", "other", ".Trash"}));
    // Newest first by storing order: added, movedByHand, edited, kept; trashed is excluded and
    // removed is gone. The backdated file does not move edited.
    EXPECT_EQ(idsOf(storage->allMessages(false)),
              (std::vector<UUID>{added->id, movedByHand->id, edited->id, kept->id}));
    // No message was marked read, so the five indexed records (kept, edited, movedByHand, trashed,
    // added) are all unread.
    EXPECT_EQ(storage->counts(true).unread, 5);
    // What a fresh load makes of the disk.
    auto fresh = reopened();
    const std::vector<MessagePtr> expected = fresh->allMessages(true);
    const std::vector<MessagePtr> actual = storage->allMessages(true);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(*actual[i], *expected[i]);

    // A second reconcile with nothing new must neither notify nor replace any record; the vectors
    // compare pointers.
    const std::vector<MessagePtr> before = storage->allMessages(true);
    storage->reconcileIndex();
    EXPECT_EQ(changes.size(), 1u) << "nothing changed: nobody is told";
    EXPECT_EQ(storage->allMessages(true), before);
}

// Beyond a few changes the reconcile builds the index afresh; it still equals a fresh load and keeps
// the records that did not change.
TEST_F(EmailStorageIndexTest, ReconcileOfManyChangesEqualsAFreshLoad) {
    MessagePtr kept = storeMessage("kept");
    MessagePtr removed = storeMessage("removed");
    storage->reloadIndex();
    const MessagePtr keptBefore = storage->message(kept->id);
    // A separate store writes the 300 bulk messages, so `storage` sees them only when it
    // reconciles.
    EmailStorage other(root);
    for (int i = 0; i < 300; ++i)
        other.store(testing::plainMessage("bulk " + std::to_string(i)), "", {}, "bulk");
    fs::remove_all(directoryOf(*removed));

    storage->reconcileIndex();
    // Even when the index is built afresh, the unchanged record keeps its identity.
    EXPECT_EQ(storage->message(kept->id), keptBefore);
    EXPECT_EQ(storage->message(removed->id), nullptr);
    auto fresh = reopened();
    const std::vector<MessagePtr> expected = fresh->allMessages(true);
    const std::vector<MessagePtr> actual = storage->allMessages(true);
    // 301 is kept plus the 300 bulk messages; removed is gone.
    ASSERT_EQ(actual.size(), 301u);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(*actual[i], *expected[i]);
    // Only the number of mailboxes is compared here.
    EXPECT_EQ(fresh->mailboxCounts().size(), storage->mailboxCounts().size());
}

// Every entry made below is something a load must pass over: a message without metadata,
// unparseable JSON, metadata with a bad id, metadata that is a directory, a stray file, hidden
// mailbox and message directories, and symlinks.
TEST_F(EmailStorageIndexTest, BrokenAndForeignDirectoriesAreSkippedNeverDeleted) {
    MessagePtr good = storeMessage("good");
    const fs::path inbox = root / "inbox";
    fs::create_directories(inbox / "NO-METADATA");
    testing::writeFileText(inbox / "NO-METADATA" / "raw.eml", testing::plainMessage("half stored"));
    fs::create_directories(inbox / "GARBAGE");
    testing::writeFileText(inbox / "GARBAGE" / "metadata.json", "{ not json");
    fs::create_directories(inbox / "WRONG-SHAPE");
    testing::writeFileText(inbox / "WRONG-SHAPE" / "metadata.json", R"({"id": "not-a-uuid"})");
    fs::create_directories(inbox / "METADATA-IS-DIR" / "metadata.json");
    testing::writeFileText(inbox / "stray-file", "x");
    fs::create_directories(root / ".hidden" / "X");
    fs::create_directories(inbox / ".hiddenmessage");
    // Links are not store directories, even when they point at real mail.
    fs::create_directory_symlink(inbox, root / "linked-mailbox");
    // This link points at good's own directory, so indexing it would list good a second time.
    fs::create_directory_symlink(directoryOf(*good), inbox / "LINKED-MESSAGE");

    auto fresh = reopened();
    // Only the real message is loaded; the linked copy does not add a duplicate.
    EXPECT_EQ(idsOf(fresh->allMessages(true)), std::vector<UUID>{good->id});
    auto mailboxes = fresh->mailboxes();
    // Neither the hidden directory nor the linked mailbox is listed as a mailbox.
    ASSERT_EQ(mailboxes.size(), 1u);
    EXPECT_EQ(mailboxes[0].name, "inbox");
    // Loading must leave every broken directory on disk.
    for (const char* name : {"NO-METADATA", "GARBAGE", "WRONG-SHAPE", "METADATA-IS-DIR"})
        EXPECT_TRUE(fs::exists(inbox / name)) << name;
}

// An empty root lists no mailboxes at all, while a bare Trash directory is listed as one empty
// Trash mailbox.
TEST_F(EmailStorageIndexTest, EmptyTrashDirectoryListsTheTrashAlone) {
    auto empty = reopened();
    EXPECT_TRUE(empty->mailboxes().empty());
    fs::create_directories(root / ".Trash");
    auto fresh = reopened();
    auto mailboxes = fresh->mailboxes();
    ASSERT_EQ(mailboxes.size(), 1u);
    EXPECT_TRUE(mailboxes[0].isTrash());
    EXPECT_TRUE(mailboxes[0].messages.empty());
}

TEST_F(EmailStorageIndexTest, FolderComesFromTheHoldingDirectoryAndMissingSizeIsRepaired) {
    MessagePtr moved = storeMessage("moved by hand", "a");
    MessagePtr sizeless = storeMessage("no size", "a");
    // Drops the size from the stored record so the load has to compute it again.
    editMetadata(*sizeless, [](nlohmann::json& json) { json.erase("size"); });
    fs::create_directories(root / "b");
    // The directory moves to "b" while its metadata still names folder "a".
    fs::rename(directoryOf(*moved), root / "b" / moved->id.string());

    auto fresh = reopened();
    auto found = fresh->message(moved->id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, "b");
    // The place wins over the record: its paths follow, so its raw message reads.
    EXPECT_EQ(found->rawDataRelativePath, "b/" + moved->id.string() + "/raw.eml");
    EXPECT_EQ(fresh->rawData(*found), testing::plainMessage("moved by hand"));

    auto repaired = fresh->message(sizeless->id);
    ASSERT_TRUE(repaired);
    // The repaired size equals what ingest recorded.
    EXPECT_EQ(repaired->size, sizeless->size);
    // Reading the file directly shows the repair was written back to disk, not just applied in
    // memory.
    auto onDisk = decodeMetadataJSON(testing::readFileText(directoryOf(*sizeless) / "metadata.json"));
    EXPECT_EQ(onDisk.size, sizeless->size);
}

TEST_F(EmailStorageIndexTest, ContentIDBackfillRunsOnceAndReadsRawBytesUnchanged) {
    // The raw message holds bytes that are not UTF-8 (a Latin-1 subject): the repair parses the stored
    // bytes exactly as ingest did.
    std::string raw =
        testing::multipartMessage("caf\xE9", {{"logo.png", "PNG", "logo-1"}, {"x.bin", "BIN", ""}});
    // The second attachment is given an empty content id, which ingest stores as none.
    MessagePtr stored = storage->store(raw, "", {}, "inbox");
    ASSERT_EQ(stored->attachments.size(), 2u);
    ASSERT_EQ(stored->attachments[0].contentID, "logo-1");
    // The marker file is what tells a load whether the content id repair has already run.
    const fs::path marker = root / ".contentid-backfill-v1";
    // Storing loaded the index, which ran the repair on the empty root and left the marker.
    EXPECT_TRUE(fs::exists(marker));

    // Strips contentID from every attachment in the record on disk, undoing what ingest stored.
    auto dropContentIDs = [&] {
        editMetadata(*stored, [](nlohmann::json& json) {
            for (auto& attachment : json["attachments"])
                attachment.erase("contentID");
        });
    };
    dropContentIDs();
    // Without the marker, the next load runs the repair again.
    fs::remove(marker);
    auto repaired = reopened()->message(stored->id);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->attachments[0].contentID, "logo-1");
    // An attachment whose content id was empty stays without one after the repair.
    EXPECT_FALSE(repaired->attachments[1].contentID);
    // The repaired record matches what ingest produced, field for field.
    EXPECT_EQ(*repaired, *stored);
    EXPECT_TRUE(fs::exists(marker));
    // The repair left the raw file byte-for-byte as stored.
    EXPECT_EQ(testing::readFileText(root / stored->rawDataRelativePath), raw);

    // With the marker in place the repair does not run again.
    dropContentIDs();
    auto untouched = reopened()->message(stored->id);
    ASSERT_TRUE(untouched);
    // The second drop survives because the marker stops the repair.
    EXPECT_FALSE(untouched->attachments[0].contentID);
}

TEST_F(EmailStorageIndexTest, PageLatestAndMailboxOrdering) {
    std::vector<MessagePtr> stored;
    // Stored in the order Zeta, alpha, Beta, alpha, so stored[3] is the newest and the visible
    // listing runs stored[2], stored[1], stored[0].
    for (const char* mailbox : {"Zeta", "alpha", "Beta", "alpha"})
        stored.push_back(storeMessage(mailbox, mailbox));
    storage->moveToTrash(*stored[3]); // the newest goes to the Trash
    const std::vector<UUID> visible = {stored[2]->id, stored[1]->id, stored[0]->id};

    std::vector<std::string> names;
    for (const Mailbox& mailbox : storage->mailboxes())
        names.push_back(mailbox.name);
    // Mailboxes sort ignoring case (plain byte order would put "Beta" and "Zeta" before "alpha"),
    // and the Trash is last.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta", ".Trash"}));

    // Without the Trash the latest is Beta's message; with it, the trashed alpha message is
    // latest.
    EXPECT_EQ(storage->latestMessage(false)->id, stored[2]->id);
    EXPECT_EQ(storage->latestMessage(true)->id, stored[3]->id);
    EXPECT_EQ(idsOf(storage->allMessages(false)), visible);

    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Row {
        const char* name;
        std::int64_t start;
        std::int64_t limit;
        std::vector<UUID> expected;
    };
    // A negative or minimum start acts as 0; a zero or negative limit, or a start at or past the
    // total of 3, gives an empty page; huge values must not overflow, so start max-1 with limit
    // max is empty instead of wrapping round.
    const std::vector<Row> rows = {
        {"negativeStart", -5, 2, {visible[0], visible[1]}},
        {"middle", 1, 1, {visible[1]}},
        {"limitPastEnd", 1, 10, {visible[1], visible[2]}},
        {"zeroLimit", 0, 0, {}},
        {"negativeLimit", 0, -3, {}},
        {"startAtTotal", 3, 2, {}},
        {"hugeLimit", 2, max, {visible[2]}},
        {"hugeStartAndLimit", max - 1, max, {}},
        {"minStart", min, max, visible},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = storage->page(row.start, row.limit, false);
        EXPECT_EQ(idsOf(page.messages), row.expected);
        // Total and unread always describe all three visible messages, whatever window the page
        // shows.
        EXPECT_EQ(page.total, 3);
        EXPECT_EQ(page.unread, 3);
    }
}

// The listing is cached between changes; every kind of change must show in the next listing, exactly
// as a store freshly loaded from disk lists it.
TEST_F(EmailStorageIndexTest, MailboxListingFollowsEveryChange) {
    // Copies each record by value, so the listings of two different stores compare by content,
    // mailbox by mailbox.
    auto listing = [](EmailStorage& store) {
        std::vector<std::pair<std::string, std::vector<EmailMessage>>> result;
        for (const Mailbox& mailbox : store.mailboxes()) {
            std::vector<EmailMessage> messages;
            for (const auto& m : mailbox.messages)
                messages.push_back(*m);
            result.emplace_back(mailbox.name, std::move(messages));
        }
        return result;
    };
    auto first = storeMessage("one", "inbox");
    auto second = storeMessage("two", "other");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"store", [&] { storeMessage("three", "inbox"); }},
        {"tags", [&] { storage->setTags(*first, {"urgent"}); }},
        {"read", [&] { storage->setReadState(first->id, true); }},
        {"trash", [&] { storage->moveToTrash(*second); }},
        {"restore", [&] { storage->restore(*storage->message(second->id)); }},
        {"renameTag", [&] { storage->renameTag("urgent", "later"); }},
        {"deletePermanently", [&] { storage->deletePermanently(*storage->message(first->id)); }},
        {"wipeMailbox", [&] { storage->wipeMailbox("other"); }},
        {"deleteEmptyMailbox", [&] { storage->deleteMailbox("other"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // The listing is filled first so that a cache left stale by the change would show.
        listing(*storage); // fill the cache before the change
        // Changes pile up: each step starts from the state the previous one left, so "restore" and
        // "deleteEmptyMailbox" depend on the earlier "trash" and "wipeMailbox".
        change();
        EXPECT_EQ(listing(*storage), listing(*reopened()));
    }
}

// The counts the index keeps (mailbox counts, byte totals, tag counts outside the Trash) must agree
// after every kind of change with what a walk over the listing finds, and with a fresh load.
TEST_F(EmailStorageIndexTest, KeptCountsFollowEveryChangeAsAWalkFindsThem) {
    // Holds per mailbox (name, message count, unread count), byte totals with and without the
    // Trash, and tag counts outside the Trash.
    struct Kept {
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> mailboxes;
        std::int64_t bytesAll = 0;
        std::int64_t bytesVisible = 0;
        std::map<std::string, std::int64_t> visibleTags;
        bool operator==(const Kept&) const = default;
    };
    auto kept = [](EmailStorage& store) {
        // counts(true) includes the Trash, so it gives bytesAll; counts(false) gives bytesVisible.
        Kept result{{}, store.counts(true).bytes, store.counts(false).bytes, store.visibleTagCounts()};
        for (const auto& mailbox : store.mailboxCounts())
            result.mailboxes.emplace_back(mailbox.name, mailbox.messages, mailbox.unread);
        return result;
    };
    // Recomputes the same figures by walking every listed message, as a check on the counts the
    // index keeps.
    auto walked = [](EmailStorage& store) {
        Kept result;
        std::map<std::string, std::pair<std::string, std::int64_t>> byKey;
        for (const Mailbox& mailbox : store.mailboxes()) {
            std::int64_t unread = 0;
            for (const MessagePtr& m : mailbox.messages) {
                unread += m->isRead ? 0 : 1;
                result.bytesAll += m->size.value_or(0);
                if (mailbox.isTrash())
                    continue;
                result.bytesVisible += m->size.value_or(0);
                for (const std::string& tag : m->tags()) {
                    // Tags group by their lowercased form, and the group shows its smallest
                    // spelling: "Urgent" and "urgent" share the key "urgent", count 2 and show as
                    // "Urgent" because 'U' sorts before 'u'.
                    auto [entry, inserted] = byKey.try_emplace(CaseFolding::lowercased(tag), tag, 0);
                    ++entry->second.second;
                    entry->second.first = std::min(entry->second.first, tag);
                }
            }
            result.mailboxes.emplace_back(mailbox.name, static_cast<std::int64_t>(mailbox.messages.size()),
                                          unread);
        }
        // The result is keyed by the shown spelling, not by the lowercased key.
        for (const auto& [key, entry] : byKey)
            result.visibleTags[entry.first] = entry.second;
        return result;
    };
    auto first = storeMessage("one", "inbox");
    auto second = storeMessage("two", "Other");
    auto third = storeMessage("three, a longer subject", "other");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"tags",
         [&] {
             storage->setTags(*first, {"Urgent", "x"});
         }},
        {"otherSpelling", [&] { storage->setTags(*second, {"urgent"}); }},
        {"read", [&] { storage->setReadState(third->id, true); }},
        {"trash", [&] { storage->moveToTrash(*storage->message(first->id)); }},
        {"tagInTrash", [&] { storage->addTags(*storage->message(first->id), {"trashed"}); }},
        {"restore", [&] { storage->restore(*storage->message(first->id)); }},
        {"trashAgain", [&] { storage->deleteMessage(*storage->message(second->id)); }},
        {"renameTag", [&] { storage->renameTag("x", "Later"); }},
        {"deleteTag", [&] { storage->deleteTag("URGENT"); }},
        {"deletePermanently", [&] { storage->deletePermanently(*storage->message(third->id)); }},
        {"emptyTrash", [&] { storage->emptyTrash(); }},
        {"wipeMailbox", [&] { storage->wipeMailbox("inbox"); }},
        {"deleteEmptyMailbox", [&] { storage->deleteMailbox("other"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // After each change the kept counts must match both the walk and a fresh load.
        change();
        const Kept now = kept(*storage);
        EXPECT_EQ(now, walked(*storage));
        EXPECT_EQ(now, kept(*reopened()));
    }
}

TEST_F(EmailStorageIndexTest, TagCountsOutsideTheTrashLeaveTrashedMessagesOut) {
    auto visible = storeMessage("visible");
    auto trashed = storeMessage("trashed");
    storage->setTags(*visible, {"urgent"});
    storage->setTags(*trashed, {"Urgent", "gone"});
    storage->moveToTrash(*storage->message(trashed->id));
    // Outside the Trash only the visible message's "urgent" counts; the trashed message's tags are
    // left out.
    EXPECT_EQ(storage->visibleTagCounts(), (std::map<std::string, std::int64_t>{{"urgent", 1}}));
    // Counting everything merges "urgent" and "Urgent" into 2 under the smaller spelling "Urgent",
    // and adds the trashed "gone".
    EXPECT_EQ(storage->tagCounts(), (std::map<std::string, std::int64_t>{{"Urgent", 2}, {"gone", 1}}));

    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> mailboxes;
    for (const auto& mailbox : storage->mailboxCounts())
        mailboxes.emplace_back(mailbox.name, mailbox.messages, mailbox.unread);
    using Row = std::tuple<std::string, std::int64_t, std::int64_t>;
    // Each mailbox holds one unread message.
    EXPECT_EQ(mailboxes, (std::vector<Row>{{"inbox", 1, 1}, {".Trash", 1, 1}}));
    // Byte totals use value_or(0), so a record without a size adds nothing.
    EXPECT_EQ(storage->counts(true).bytes, visible->size.value_or(0) + trashed->size.value_or(0));
    EXPECT_EQ(storage->counts(false).bytes, visible->size.value_or(0));
}

TEST_F(EmailStorageIndexTest, SaveRepositionsAndFailsWithoutChangingTheIndex) {
    MessagePtr older = storeMessage("older");
    MessagePtr newer = storeMessage("newer");
    EmailMessage changed = *older;
    // Ten seconds after newer, so saving must move this record ahead of newer in the newest-first
    // listing.
    changed.receivedAt.secondsSinceReference = newer->receivedAt.secondsSinceReference + 10;
    changed.isRead = true;
    storage->save(changed);
    EXPECT_EQ(idsOf(storage->allMessages(true)), (std::vector<UUID>{older->id, newer->id}));
    // The saved record is now read, leaving one unread.
    EXPECT_EQ(storage->counts(true).unread, 1);

    fs::remove_all(directoryOf(*newer));
    EmailMessage lost = *newer;
    lost.isRead = true;
    // With its directory gone the save throws, and the record in the index and the unread count
    // must stay as they were.
    EXPECT_THROW(storage->save(lost), fs::filesystem_error);
    EXPECT_EQ(*storage->message(newer->id), *newer);
    EXPECT_EQ(storage->counts(true).unread, 1);

    // A record that is not indexed comes back as itself.
    EmailMessage stranger = *newer;
    stranger.id = UUID::random();
    // An unindexed record is returned unchanged and is not added to the index.
    EXPECT_EQ(*storage->currentVersion(stranger), stranger);
    EXPECT_EQ(storage->message(stranger.id), nullptr);
}

TEST_F(EmailStorageIndexTest, SetReadStateKeepsTagChangesMadeSinceTheCallerReadTheRecord) {
    MessagePtr stored = storeMessage("read me");
    // The copy is taken before the tag is added, so it is out of date when the read state is set.
    EmailMessage staleCopy = *stored;
    storage->addTags(*stored, {"keep"});

    // The read state is applied to the current record for this id, so the tag added since
    // survives.
    MessagePtr read = storage->setReadState(staleCopy.id, true);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isRead);
    EXPECT_EQ(read->tags(), std::vector<std::string>{"keep"});
    // A second call that changes nothing returns the same pointer.
    EXPECT_EQ(storage->setReadState(staleCopy.id, true), read); // unchanged: nothing written
    EXPECT_EQ(storage->counts(true).unread, 0);

    auto onDisk = reopened()->message(stored->id);
    EXPECT_TRUE(onDisk->isRead);
    EXPECT_EQ(onDisk->tags(), std::vector<std::string>{"keep"});
    // An unknown id gives nullptr.
    EXPECT_EQ(storage->setReadState(UUID::random(), true), nullptr);
}

TEST_F(EmailStorageIndexTest, ConcurrentIngestLosesNothing) {
    // 8 threads of 25 stores give 200 messages spread over box0, box1 and box2 (t % 3).
    constexpr int threads = 8;
    constexpr int perThread = 25;
    std::vector<std::vector<UUID>> returned(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                auto stored = storage->store(testing::plainMessage("t" + std::to_string(t)), "", {},
                                             "box" + std::to_string(t % 3));
                // Each thread writes only its own slot of `returned`, so the vectors need no
                // locking.
                returned[t].push_back(stored->id);
                // Readers interleave with writers.
                auto page = storage->page(0, 5, true);
                // A page read while others write must still respect the limit of 5 and report a
                // total of at least what it returned.
                EXPECT_LE(page.messages.size(), 5u);
                EXPECT_GE(page.total, static_cast<std::int64_t>(page.messages.size()));
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    std::set<UUID> expected;
    for (const auto& ids : returned)
        expected.insert(ids.begin(), ids.end());
    // Every store returned a distinct id.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(threads * perThread));
    auto fresh = reopened();
    // Both the live index and a fresh load must hold all 200 messages, each unread.
    for (EmailStorage* store : {storage.get(), fresh.get()}) {
        auto all = store->allMessages(true);
        auto ids = idsOf(all);
        EXPECT_EQ(std::set<UUID>(ids.begin(), ids.end()), expected);
        EXPECT_EQ(all.size(), expected.size());
        EXPECT_EQ(store->counts(true).unread, threads * perThread);
    }
}

TEST_F(EmailStorageIndexTest, StoresRacingTheRemovalOfTheirFolderLeaveIndexAndDiskAlike) {
    // Stores move their messages into a folder outside the store's lock while that folder is
    // removed again and again: a message must never be indexed after its folder went, nor stay on
    // disk while the index has forgotten it.
    constexpr int threads = 4;
    constexpr int perThread = 40;
    // The main thread keeps removing the mailbox until this reaches zero, that is, until every
    // worker has finished storing.
    std::atomic<int> running = threads;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                storage->store(testing::plainMessage("t" + std::to_string(t)), "", {}, "doomed");
            --running;
        });
    }
    std::int64_t removals = 0;
    while (running > 0)
        removals += storage->deleteMailbox("doomed") >= 0 ? 1 : 0;
    for (auto& worker : workers)
        worker.join();
    EXPECT_GT(removals, 0);

    auto listed = idsOf(storage->allMessages(true));
    auto fresh = idsOf(reopened()->allMessages(true));
    // Index and disk agree as sets, whatever order each lists them in.
    EXPECT_EQ(std::set<UUID>(listed.begin(), listed.end()), std::set<UUID>(fresh.begin(), fresh.end()));
    // No indexed message may lack its metadata on disk.
    for (const MessagePtr& message : storage->allMessages(true))
        EXPECT_TRUE(fs::exists(directoryOf(*message) / "metadata.json")) << message->id.string();
}

} // namespace
} // namespace postlark

// EmailStorageMutationTest.cpp - Trash, restore, permanent deletion and whole-mailbox removal.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"
#include "store/SearchTextCache.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using StoreError = EmailStorage::StoreError;

class EmailStorageMutationTest : public testing::StoreFixture {
protected:
    // Stores a multipart message with two attachments, "one.txt" holding "1" and "two.txt" holding
    // "2", so tests can follow the attachment files when the message moves; the mailbox defaults
    // to inbox.
    MessagePtr storeWithAttachments(const std::string& mailbox = "inbox") {
        return storage->store(
            testing::multipartMessage("with files", {{"one.txt", "1", ""}, {"two.txt", "2", ""}}), "", {},
            mailbox);
    }
    // Keeps the order that storage->mailboxes() returns, so comparisons check the listing order as
    // well as which names are present, e.g. "inbox" before ".Trash".
    std::vector<std::string> mailboxNames() {
        std::vector<std::string> names;
        for (const Mailbox& mailbox : storage->mailboxes())
            names.push_back(mailbox.name);
        return names;
    }
    // A normal return is recorded as a failure, and the StoreError text must match exactly; any
    // other exception type is not caught here and fails the test.
    static void expectMessageThrows(const std::function<void()>& operation, const std::string& text) {
        try {
            operation();
            ADD_FAILURE() << "expected StoreError " << text;
        } catch (const StoreError& error) {
            EXPECT_EQ(error.message(), text);
        }
    }
};

TEST_F(EmailStorageMutationTest, ChangedCopiesKeepTheTextsThatReadNoTagsOrFlags) {
    // Each change makes a new record: it gets the list and field texts of the one it replaces, held
    // once, while a save that may change content starts afresh.
    struct Change {
        const char* name;
        std::function<MessagePtr(EmailStorage&, const MessagePtr&)> apply;
        // True when the new record must reuse the cached list and field texts of the record it
        // replaces, false when the texts must be built again.
        bool carried;
    };
    const Change changes[] = {
        {"read flag", [](EmailStorage& s, const MessagePtr& m) { return s.setReadState(m->id, true); }, true},
        {"tags", [](EmailStorage& s, const MessagePtr& m) { return s.addTags(*m, {"kept"}); }, true},
        {"to Trash",
         [](EmailStorage& s, const MessagePtr& m) {
             s.moveToTrash(*m);
             return s.message(m->id);
         },
         true},
        {"saved subject",
         [](EmailStorage& s, const MessagePtr& m) {
             EmailMessage changed = *m;
             changed.subject = "other";
             s.save(changed);
             return s.message(m->id);
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        MessagePtr before = storeMessage("carried");
        // The cache slot belongs to this record; filling both texts through the lambdas gives
        // known blocks whose addresses can be compared after the change.
        SearchTextCache::Texts* old = SearchTextCache::textsFor(before);
        ASSERT_NE(old, nullptr);
        const std::string_view list = old->listText([] { return std::string("list text"); });
        const std::string_view field = old->fieldText([] { return std::string("field text"); });
        // Taken after filling, so a carried change can be shown to add no bytes to the cache.
        const std::size_t bytes = SearchTextCache::byteCount();

        MessagePtr after = change.apply(*storage, before);
        // A different pointer shows that the change produced a new record, so the lookup below
        // uses a different key than before.
        ASSERT_NE(after, before);
        SearchTextCache::Texts* now = SearchTextCache::textsFor(after);
        ASSERT_NE(now, nullptr);
        // For a carried slot the "rebuilt" lambdas go unused and the old texts come back; only the
        // subject save runs them.
        const std::string_view newList = now->listText([] { return std::string("rebuilt"); });
        const std::string_view newField = now->fieldText([] { return std::string("rebuilt"); });
        if (change.carried) {
            // Comparing data() pointers rather than contents is what tells a shared block from an
            // equal copy.
            EXPECT_EQ(newList.data(), list.data()) << "the same block, not a copy";
            EXPECT_EQ(newField.data(), field.data());
            EXPECT_EQ(SearchTextCache::byteCount(), bytes);
        } else {
            EXPECT_EQ(newList, "rebuilt");
            EXPECT_EQ(newField, "rebuilt");
        }
    }
}

TEST_F(EmailStorageMutationTest, TrashAndRestoreRoundTrip) {
    // Stored first, so the ordering checks have an older message to rank against; the original
    // must come before it in both listings.
    MessagePtr older = storeMessage("older, stays put");
    MessagePtr original = storeWithAttachments();
    const std::string id = original->id.string();

    storage->moveToTrash(*original);
    MessagePtr trashed = storage->message(original->id);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->folder, ".Trash");
    EXPECT_EQ(trashed->originalFolder, "inbox");
    // The raw file and each attachment move under .Trash/<id>/ with the same layout they had under
    // inbox/<id>/.
    EXPECT_EQ(trashed->rawDataRelativePath, ".Trash/" + id + "/raw.eml");
    ASSERT_EQ(trashed->attachments.size(), 2u);
    EXPECT_EQ(trashed->attachments[0].storage.relativePath, ".Trash/" + id + "/Attachments/one.txt");
    EXPECT_EQ(trashed->attachments[1].storage.relativePath, ".Trash/" + id + "/Attachments/two.txt");
    EXPECT_EQ(testing::readFileText(storage->attachmentPath(trashed->attachments[1])), "2");
    // The metadata file in the Trash must decode to the full trashed record with bodies, so the
    // copy on disk follows the move.
    EXPECT_EQ(decodeMetadataJSON(testing::readFileText(root / ".Trash" / id / "metadata.json")),
              **storage->withBodies(*trashed));
    EXPECT_FALSE(fs::exists(root / "inbox" / id));
    // Both messages are unread: counting without the Trash sees only "older" (1), and counting
    // with it sees both (2).
    EXPECT_EQ(storage->counts(false).unread, 1);
    EXPECT_EQ(storage->counts(true).unread, 2);
    EXPECT_EQ(mailboxNames(), (std::vector<std::string>{"inbox", ".Trash"}));
    // The trashed message, being the newer one, still heads the list that includes the Trash.
    EXPECT_EQ(storage->allMessages(true).front()->id, original->id); // keeps its place in the full list

    storage->restore(*trashed);
    MessagePtr restored = storage->message(original->id);
    // The restore reverses every field the move changed, including folder, originalFolder and all
    // paths.
    EXPECT_EQ(*restored, *original);
    EXPECT_EQ(decodeMetadataJSON(testing::readFileText(root / "inbox" / id / "metadata.json")),
              **storage->withBodies(*original));
    EXPECT_EQ(storage->allMessages(false).front()->id, original->id);
    EXPECT_EQ(storage->allMessages(false).back()->id, older->id);
}

// A directory with the message's id already in the destination must make the restore fail, also when
// it is empty (a plain rename would silently replace it), and the message stays whole in the Trash.
TEST_F(EmailStorageMutationTest, RestoreRefusesToReplaceAnExistingDirectory) {
    MessagePtr original = storeWithAttachments();
    const std::string id = original->id.string();
    storage->moveToTrash(*original);
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        fs::create_directories(root / "inbox" / id);
        if (!empty)
            testing::writeFileText(root / "inbox" / id / "other", "x");
        // The failure comes from the filesystem layer rather than as a StoreError, for the empty
        // directory as well as the non-empty one.
        EXPECT_THROW(storage->restore(*original), fs::filesystem_error);
        EXPECT_TRUE(storage->message(original->id)->isInTrash());
        EXPECT_TRUE(fs::exists(root / ".Trash" / id / "raw.eml"));
        EXPECT_TRUE(fs::exists(root / ".Trash" / id / "Attachments" / "two.txt"));
        // Removing the blocker gives the next pass, and the final restore, the same starting
        // state.
        fs::remove_all(root / "inbox" / id);
    }
    storage->restore(*original);
    EXPECT_EQ(*storage->message(original->id), *original);
}

TEST_F(EmailStorageMutationTest, RestoreRecreatesDeletedMailboxOrUsesRestored) {
    MessagePtr first = storeMessage("first", "projects");
    MessagePtr second = storeMessage("second", "projects");
    storage->moveToTrash(*first);
    storage->moveToTrash(*second);
    // Deleting the mailbox leaves the two messages that came from it in the Trash.
    storage->deleteMailbox("projects");
    EXPECT_EQ(mailboxNames(), (std::vector<std::string>{".Trash"}));
    EXPECT_EQ(storage->counts(true).total, 2); // its Trash messages stay in the Trash

    // The message's originalFolder names the deleted mailbox, so the restore creates "projects"
    // again.
    storage->restore(*first);
    EXPECT_EQ(storage->message(first->id)->folder, "projects");
    EXPECT_TRUE(fs::exists(root / first->rawDataRelativePath));

    // Without an original folder the message goes to "restored".
    EmailMessage withoutOrigin = *storage->message(second->id);
    // Saved first so that the store's own record, not just this copy, has no original folder.
    withoutOrigin.originalFolder.reset();
    storage->save(withoutOrigin);
    storage->restore(withoutOrigin);
    EXPECT_EQ(storage->message(second->id)->folder, "restored");
    EXPECT_EQ(mailboxNames(), (std::vector<std::string>{"projects", "restored", ".Trash"}));
}

TEST_F(EmailStorageMutationTest, RestoreWithUnsafeOriginalFolderStaysInsideTheStore) {
    // Each name is empty, climbs above the store, or spans two folders, so each must fall back to
    // "restored".
    for (const char* unsafe : {"", "..", "../outside", "a/b"}) {
        SCOPED_TRACE(unsafe);
        MessagePtr stored = storeMessage("unsafe");
        storage->moveToTrash(*stored);
        EmailMessage edited = *storage->message(stored->id);
        edited.originalFolder = unsafe;
        storage->save(edited);
        storage->restore(edited);
        EXPECT_EQ(storage->message(stored->id)->folder, "restored");
        EXPECT_TRUE(fs::exists(root / "restored" / stored->id.string() / "raw.eml"));
    }
    // This is where a "../outside" restore escaping the store root would have created a folder.
    EXPECT_FALSE(fs::exists(directory.path() / "outside"));
}

TEST_F(EmailStorageMutationTest, StoreErrorsOfMovesLeaveTheMessageAlone) {
    MessagePtr inbox = storeMessage("in inbox");
    // Restoring a message that is not in the Trash fails with a message error and moves nothing.
    expectMessageThrows([&] { storage->restore(*inbox); }, "Message is not in Trash");

    MessagePtr vanished = storeMessage("vanished");
    // The directory is gone before the move, so moveToTrash has nothing to take.
    fs::remove_all(directoryOf(*vanished));
    expectMessageThrows([&] { storage->moveToTrash(*vanished); }, "Source message directory not found");
    // After the failed move, the index still shows the message in inbox.
    EXPECT_EQ(storage->message(vanished->id)->folder, "inbox");

    MessagePtr trashed = storeMessage("trashed", "elsewhere");
    storage->moveToTrash(*trashed);
    // Moving it again (a second Delete of a stale copy) leaves it where it is, intact.
    EXPECT_NO_THROW(storage->moveToTrash(*trashed));
    // The repeated move leaves originalFolder as "elsewhere" rather than setting it to .Trash.
    EXPECT_EQ(storage->message(trashed->id)->originalFolder, "elsewhere");
    EXPECT_TRUE(fs::exists(root / ".Trash" / trashed->id.string() / "raw.eml"));
    // With both the mailbox and the Trash copy gone, the restore has no source to move.
    storage->deleteMailbox("elsewhere");
    fs::remove_all(root / ".Trash" / trashed->id.string());
    expectMessageThrows([&] { storage->restore(*trashed); }, "Source message directory not found in Trash");
    // The restore checks its source before creating the destination mailbox.
    EXPECT_FALSE(fs::exists(root / "elsewhere")); // no empty mailbox from a failed restore
}

// The caller's copy may be stale: the message moved to the Trash after it was read. Deleting through
// that copy must remove the message where it is now, so it does not come back at the next start.
TEST_F(EmailStorageMutationTest, DeletePermanentlyThroughStaleCopyRemovesTheCurrentDirectory) {
    MessagePtr stored = storeWithAttachments();
    EmailMessage stale = *stored;
    storage->moveToTrash(*stored);

    // Goes by the store's current record, which lies in the Trash, not by the stale copy's inbox
    // path.
    storage->deletePermanently(stale);
    EXPECT_EQ(storage->message(stored->id), nullptr);
    EXPECT_FALSE(fs::exists(root / ".Trash" / stored->id.string()));
    // A store reopened from disk must not find the message, showing that its directory is really
    // gone.
    EXPECT_EQ(reopened()->message(stored->id), nullptr);

    // A directory that is already gone is not an error; the index entry goes anyway.
    MessagePtr gone = storeMessage("gone");
    fs::remove_all(directoryOf(*gone));
    // The message's directory was removed above, but the index entry is still deleted and nothing
    // is thrown.
    storage->deletePermanently(*gone);
    EXPECT_EQ(storage->message(gone->id), nullptr);
    // Both folders are still listed although no message is left in them.
    EXPECT_EQ(mailboxNames(), (std::vector<std::string>{"inbox", ".Trash"})); // emptied folders stay listed
}

TEST_F(EmailStorageMutationTest, DeletePermanentlyRefusesPathsOutsideAMessageDirectory) {
    MessagePtr kept = storeMessage("kept");
    // Each path either has no message directory below a mailbox or climbs out of the store; every
    // one must be refused before anything is removed.
    for (const char* path :
         {"", "raw.eml", "inbox/raw.eml", "../x/raw.eml", "inbox/../raw.eml", "/etc/raw.eml"}) {
        SCOPED_TRACE(path);
        EmailMessage hostile;
        hostile.id = UUID::random();
        hostile.rawDataRelativePath = path;
        EXPECT_THROW(storage->deletePermanently(hostile), StoreError);
    }
    // The refused calls removed neither files nor index entries of the real message.
    EXPECT_TRUE(fs::exists(root / kept->rawDataRelativePath));
    EXPECT_EQ(storage->counts(true).total, 1);
}

TEST_F(EmailStorageMutationTest, DeleteMessageDecidesByWhereTheMessageIsNow) {
    MessagePtr stored = storeMessage("twice");
    EmailMessage stale = *stored;
    // Both calls pass the same stale copy; the outcome depends on where the store holds the
    // message at the time of each call.
    storage->deleteMessage(stale); // to the Trash
    EXPECT_TRUE(storage->message(stored->id)->isInTrash());
    storage->deleteMessage(stale); // now in the Trash: for good
    EXPECT_EQ(storage->message(stored->id), nullptr);
    EXPECT_FALSE(fs::exists(root / ".Trash" / stored->id.string()));
}

TEST_F(EmailStorageMutationTest, EmptyTrash) {
    // Emptying a Trash that was never created must not throw.
    storage->emptyTrash(); // never created: fine
    MessagePtr unread = storeMessage("unread");
    MessagePtr tagged = storeMessage("tagged");
    // The tag is on a message that goes to the Trash, so emptying it must also drop the tag from
    // tagCounts.
    storage->addTags(*tagged, {"trashy"});
    storage->moveToTrash(*unread);
    storage->moveToTrash(*tagged);
    storage->emptyTrash();

    // The whole .Trash directory is removed, not just its contents, so it also drops out of the
    // mailbox list.
    EXPECT_FALSE(fs::exists(root / ".Trash"));
    EXPECT_EQ(storage->counts(true).total, 0);
    EXPECT_EQ(storage->counts(true).unread, 0);
    EXPECT_TRUE(storage->tagCounts().empty());
    EXPECT_EQ(mailboxNames(), std::vector<std::string>{"inbox"});
    storage->emptyTrash(); // again, now with no directory

    MessagePtr later = storeMessage("later");
    // Moving to the Trash again creates .Trash anew, and a reopened store reads that message back
    // from disk.
    storage->moveToTrash(*later);
    EXPECT_TRUE(fs::exists(root / ".Trash" / later->id.string()));
    EXPECT_EQ(reopened()->counts(true).total, 1);
}

TEST_F(EmailStorageMutationTest, DeleteMailboxRefusesNamesThatAreNotOneFolder) {
    storeMessage("kept");
    const fs::path sibling = directory.path() / "sibling";
    fs::create_directories(sibling);
    testing::writeFileText(sibling / "precious", "x");
    const std::vector<std::string> names = {
        "", ".", "..", "../sibling", "inbox/..", "/", std::string("in\0box", 6)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_THROW(storage->deleteMailbox(name), StoreError);
        // wipeMailbox does not throw for these names; it finds no such folder and reports 0.
        EXPECT_EQ(storage->wipeMailbox(name), 0); // not a known folder
    }
    EXPECT_TRUE(fs::exists(sibling / "precious"));
    EXPECT_TRUE(fs::exists(root / "inbox"));
    EXPECT_EQ(storage->counts(true).total, 1);
}

TEST_F(EmailStorageMutationTest, DeleteAndWipeMailbox) {
    storeMessage("a1", "a");
    storeMessage("a2", "a");
    MessagePtr trashedFromA = storeMessage("a3", "a");
    storage->moveToTrash(*trashedFromA);
    fs::create_directories(root / "empty");
    // Reloading makes the index know the empty directory made outside the store as a mailbox.
    storage->reloadIndex();

    EXPECT_EQ(storage->wipeMailbox("unknown"), 0);
    // Folder names are matched with case, so "A" does not find "a" and "a" stays on disk.
    EXPECT_EQ(storage->wipeMailbox("A"), 0); // names differ in case: not the folder
    EXPECT_TRUE(fs::exists(root / "a"));
    // A known but empty folder is still removed, and 0 messages are reported.
    EXPECT_EQ(storage->wipeMailbox("empty"), 0);
    EXPECT_FALSE(fs::exists(root / "empty"));

    // Counts a1 and a2 only; a3 sits in the Trash and is left there.
    EXPECT_EQ(storage->wipeMailbox("a"), 2);
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(mailboxNames(), std::vector<std::string>{".Trash"});
    EXPECT_EQ(storage->counts(true).total, 1); // its Trash message stays

    // Wiping ".Trash" removes its one message along with the directory, which leaves no mailbox.
    EXPECT_EQ(storage->wipeMailbox(".Trash"), 1);
    EXPECT_FALSE(fs::exists(root / ".Trash"));
    EXPECT_TRUE(storage->mailboxes().empty());
}

} // namespace
} // namespace postlark

namespace postlark {
namespace {

TEST_F(EmailStorageMutationTest, DeleteMailboxReportsTheMessagesItRemoved) {
    storeMessage("b1", "b");
    MessagePtr trashed = storeMessage("b2", "b");
    storage->moveToTrash(*trashed);
    storeMessage("b3", "b"); // arrives after a caller counted the folder
    fs::create_directories(root / "empty");
    storage->reloadIndex();

    EXPECT_EQ(storage->deleteMailbox("unknown"), 0);
    EXPECT_EQ(storage->deleteMailbox("empty"), 0);
    // Reports 2 for b1 and b3: b3 came after the caller counted and is still included, while b2 in
    // the Trash is not.
    EXPECT_EQ(storage->deleteMailbox("b"), 2);
    // Deleting ".Trash" by name removes and counts the one message from b.
    EXPECT_EQ(storage->deleteMailbox(".Trash"), 1);
    EXPECT_EQ(storage->counts(true).total, 0);
}

} // namespace
} // namespace postlark

// InboxViewModelDeletionTest.cpp - deleting mailboxes and messages, the Trash, restoring, the confirmation.
#include "ActionsFixture.hpp"

#include "inbox/ListScope.hpp"
#include "inbox/MessageOperations.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace postlark::testing {
namespace {

namespace fs = std::filesystem;

// `put` stores a message with a fixed date. `trashed` moves a new message to the Trash and returns
// the store's fresh record, because the pointer `put` returned still describes the message before
// the move.
class InboxViewModelDeletionTest : public ActionsFixture {
protected:
    MessagePtr put(const std::string& folder, const std::string& subject = "s") {
        return storeMessage(folder, subject, "Mon, 1 Jan 2024 10:00:00 +0000");
    }
    MessagePtr trashed(const std::string& folder = "inbox") {
        MessagePtr message = put(folder);
        storage().moveToTrash(*message);
        return storage().message(message->id);
    }
};

// Each row clears the status, runs one operation and compares the exact line. Counts of one take
// the singular ("1 email", "1 message"); every other count, zero included, takes the plural.
TEST_F(InboxViewModelDeletionTest, OutcomeTextsAndPluralRules) {
    struct Row {
        std::string name;
        std::function<QCoro::Task<>()> act;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"one outside the Trash", [&] { return model->operations().deleteMessage(put("a")); },
         "Moved 1 email to Trash"},
        {"one in the Trash", [&] { return model->operations().deleteMessage(trashed()); },
         "Permanently deleted 1 email"},
        {"three outside",
         [&] {
             return model->operations().performDeletion({put("a"), put("a"), put("a")});
         },
         "Moved 3 emails to Trash"},
        {"first in the Trash",
         [&] {
             // The first message is already in the Trash, so the whole batch is deleted
             // permanently. The line says 2 emails, even though the second message was outside the
             // Trash.
             return model->operations().performDeletion({trashed(), put("a")});
         },
         "Permanently deleted 2 emails"},
        {"one permanently", [&] { return model->operations().permanentlyDeleteMessage(put("a")); },
         "Permanently deleted 1 email"},
        {"two permanently",
         [&] {
             return model->operations().permanentlyDeleteMessages({put("a"), put("a")});
         },
         "Permanently deleted 2 emails"},
        {"restore one", [&] { return model->operations().restoreMessage(trashed("work")); },
         "Restored email to 'work'"},
        {"restore skips non-Trash targets",
         [&] {
             // Of the three targets, only the two in the Trash are restored; the middle one is
             // skipped, so the line says 2.
             return model->operations().restoreMessages({trashed(), put("a"), trashed()});
         },
         "Restored 2 emails"},
        {"mailbox of one",
         [&] {
             return model->operations().deleteMailbox({"one", {put("one")}});
         },
         "Deleted inbox 'one' with 1 message"},
        {"empty mailbox",
         [&] {
             return model->operations().deleteMailbox({"none", {}});
         },
         "Deleted inbox 'none' with 0 messages"},
        {"mailbox counted by the store",
         [&] {
             // The passed copy lists one message, but the store holds two by the time of the
             // deletion. The line reports 2, the store's count.
             Mailbox stale{"late", {put("late")}};
             put("late"); // arrived after the copy was taken
             return model->operations().deleteMailbox(stale);
         },
         "Deleted inbox 'late' with 2 messages"},
        {"name quoted as it is",
         [&] {
             // The name appears verbatim in the line, with no placeholder substitution or markup
             // escaping.
             return model->operations().deleteMailbox({"%1 & <b>", {}});
         },
         "Deleted inbox '%1 & <b>' with 0 messages"},
        {"two mailboxes",
         [&] {
             // The `.Trash` entry is not deleted and not counted. That leaves m1 with its one
             // message and the empty m2: "2 inboxes with 1 message".
             return model->operations().deleteMailboxes(
                 {{"m1", {put("m1")}}, {"m2", {}}, {".Trash", {trashed()}}});
         },
         "Deleted 2 inboxes with 1 message"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->setStatusMessage(std::nullopt);
        // The `put` and `trashed` calls inside `act` run only now, after the status was cleared.
        await(row.act());
        EXPECT_EQ(status(), row.expected);
        EXPECT_FALSE(model->isBusy());
    }
}

// `load` brings the Trash into the model; the emptied count comes from there. The second call,
// with no mailboxes loaded, reports 0 in the plural form.
TEST_F(InboxViewModelDeletionTest, EmptyTrashCountsTheLoadedTrash) {
    MessagePtr gone = trashed();
    load();
    await(model->operations().emptyTrash());
    EXPECT_EQ(status(), "Permanently deleted 1 email from Trash");
    // An empty folder name means the message is no longer stored anywhere.
    EXPECT_EQ(folderOnDisk(gone), "");

    model->setMailboxes({});
    await(model->operations().emptyTrash());
    EXPECT_EQ(status(), "Permanently deleted 0 emails from Trash");
}

TEST_F(InboxViewModelDeletionTest, MailboxFailures) {
    // A name containing a slash is refused before anything on disk changes. The reason follows the
    // "Failed to delete inbox:" prefix.
    await(model->operations().deleteMailbox({"a/b", {}}));
    EXPECT_EQ(status(), "Failed to delete inbox: Invalid mailbox name");

    // A refused name is skipped; its messages still count, as the others are attempted.
    MessagePtr kept = put("ok");
    model->setStatusMessage("before");
    // ".." is refused but its two messages still count. Adding ok's one message gives 3, while
    // only 1 inbox is reported as deleted.
    await(model->operations().deleteMailboxes({{"..", {put("x"), put("x")}}, {"ok", {kept}}}));
    EXPECT_EQ(status(), "Deleted 1 inbox with 3 messages");
    EXPECT_EQ(folderOnDisk(kept), "");

    model->setStatusMessage("before");
    // With only the Trash named there is nothing to delete, and the earlier status line stays
    // untouched.
    await(model->operations().deleteMailboxes({{".Trash", {}}}));
    EXPECT_EQ(status(), "before");
}

TEST_F(InboxViewModelDeletionTest, PartialDeletionsSayWhatWentAndWhatStayed) {
    // One message folder of each deletion cannot be renamed away: it stays, listed and whole, and
    // the line says how many of each after a refresh that shows it.
    struct Row {
        std::string name;
        std::function<QCoro::Task<>()> act;
        /// Which rename fails (1-based; a mailbox's own folder is renamed after its messages).
        int failing;
        std::string expected;
        std::string folderKept;
    };
    const std::vector<Row> rows = {
        {"empty the Trash",
         [&] {
             trashed();
             trashed();
             load();
             return model->operations().emptyTrash();
         },
         2, "Permanently deleted 1 email from Trash; 1 could not be deleted: Permission denied", ".Trash"},
        {"delete a mailbox",
         [&] {
             return model->operations().deleteMailbox({"half", {put("half"), put("half")}});
         },
         2, "Deleted 1 message of inbox 'half'; 1 could not be deleted: Permission denied", "half"},
        {"delete mailboxes",
         [&] {
             return model->operations().deleteMailboxes(
                 {{"whole", {put("whole")}}, {"part", {put("part"), put("part")}}});
         },
         4, "Deleted 1 inbox with 2 messages; 1 could not be deleted: Permission denied", "part"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int renames = 0;
        // The hook counts `found` steps and throws at the row's `failing` one. The "Permission
        // denied" text comes from the error code. For "delete mailboxes" with 4: whole's message
        // is 1, whole's folder 2, part's first message 3, part's second 4. So one part message
        // stays, and the line counts 1 inbox with 2 messages.
        storage().setDeleteStepHook([&](EmailStorage::DeleteStep step) {
            if (step == EmailStorage::DeleteStep::found && ++renames == row.failing)
                throw fs::filesystem_error("cannot move directory",
                                           std::make_error_code(std::errc::permission_denied));
        });
        model->setStatusMessage(std::nullopt);
        await(row.act());
        // Cleared before the checks, so the cleanup `deleteMailbox` below and the next row run
        // without the injected failure.
        storage().setDeleteStepHook({});
        EXPECT_EQ(status(), row.expected);
        EXPECT_FALSE(model->isBusy());
        auto kept = std::find_if(model->mailboxes().begin(), model->mailboxes().end(),
                                 [&](const Mailbox& mailbox) { return mailbox.name == row.folderKept; });
        ASSERT_NE(kept, model->mailboxes().end());
        ASSERT_EQ(kept->messages.size(), 1u);
        EXPECT_EQ(folderOnDisk(kept->messages.front()), row.folderKept);
        // The kept message's raw data is still readable, so it stayed whole and was not half
        // moved.
        EXPECT_EQ(storage().rawData(*kept->messages.front()).empty(), false);
        // Removes the kept folder so the next row starts with no leftovers.
        storage().deleteMailbox(row.folderKept);
    }
}

TEST_F(InboxViewModelDeletionTest, DeletingTheSelectedMailboxClearsTheSelection) {
    MessagePtr message = put("sel");
    put("other");
    load("sel");
    model->setSelectedMessageID(message->id);
    await(model->operations().deleteMailbox({"other", {}}));
    EXPECT_EQ(model->selectedMailboxID(), "sel");

    std::vector<std::string> seen;
    QObject::connect(model.get(), &InboxViewModel::selectedMailboxIDChanged,
                     [&] { seen.push_back(model->selectedMailboxID().value_or("<none>")); });
    await(model->operations().deleteMailbox({"sel", {message}}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "<none>"); // cleared before the refresh chooses anew
}

TEST_F(InboxViewModelDeletionTest, ABatchStopsAtTheFirstFailure) {
    std::vector<MessagePtr> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(put("batch"));
    // The third message's directory is removed directly, so the store's move fails on it.
    fs::remove_all(root() / "batch" / five[2]->id.string()); // behind the store's back
    // The first two messages end up in the Trash and the last two stay where they were. The batch
    // stops at the failure and does not roll back.
    await(model->operations().performDeletion(five));
    EXPECT_EQ(status(), "Failed to delete messages: Source message directory not found");
    EXPECT_EQ(folderOnDisk(five[0]), ".Trash");
    EXPECT_EQ(folderOnDisk(five[1]), ".Trash");
    EXPECT_EQ(folderOnDisk(five[3]), "batch");
    EXPECT_EQ(folderOnDisk(five[4]), "batch");
    EXPECT_FALSE(model->isBusy());
}

// Two deletions are in flight with the same pre-deletion copies. The second sees records that
// still claim to be outside the Trash, yet it must neither delete the moved message permanently
// nor trash it again. `originalFolder` staying "twice" shows it was not re-trashed from the Trash.
TEST_F(InboxViewModelDeletionTest, DeletePressedTwiceWithoutWaiting) {
    std::vector<MessagePtr> two = {put("twice"), put("twice")};
    QCoro::Task<> first = model->operations().performDeletion(two);
    QCoro::Task<> second = model->operations().performDeletion(two); // the same stale copies
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(status(), "Moved 2 emails to Trash");
    EXPECT_EQ(folderOnDisk(two[0]), ".Trash");
    EXPECT_EQ(storage().message(two[1]->id)->originalFolder, "twice");
    EXPECT_FALSE(model->isBusy());
}

TEST_F(InboxViewModelDeletionTest, DeleteMessagesAsksBeforeAnythingLeavesTheTrash) {
    // An empty selection stages nothing and shows no confirmation.
    await(model->operations().deleteMessages({}));
    EXPECT_FALSE(model->showingDeleteConfirmation());

    MessagePtr outside = put("ask");
    MessagePtr inTrash = trashed("ask");
    // One of the two messages is in the Trash, so the confirmation is marked permanent. Nothing
    // moves and no status is set until it is confirmed. The staged IDs keep the order given.
    await(model->operations().deleteMessages({outside, inTrash}));
    EXPECT_TRUE(model->showingDeleteConfirmation());
    EXPECT_TRUE(model->deleteConfirmationIsPermanent());
    EXPECT_EQ(model->deleteConfirmationCount(), 2);
    EXPECT_EQ(model->deleteConfirmationMailboxName(), model->scope().listTitle());
    EXPECT_EQ(model->operations().pendingDeletionIDs(), (std::vector<UUID>{outside->id, inTrash->id}));
    EXPECT_EQ(folderOnDisk(outside), "ask");
    EXPECT_EQ(model->statusMessage(), std::nullopt);

    model->operations().cancelPendingDeletion();
    EXPECT_TRUE(model->operations().pendingDeletionIDs().empty());
    // After a cancel, confirming finds nothing staged and leaves both messages where they were.
    await(model->operations().confirmPendingDeletion()); // nothing staged any more
    EXPECT_EQ(folderOnDisk(outside), "ask");
    EXPECT_EQ(folderOnDisk(inTrash), ".Trash");
}

// Needs the model's loading and list code (`locateMessage`, `currentMessages`); skipped without it.
TEST_F(InboxViewModelDeletionTest, ConfirmationActsOnTheStagedMessagesStillLoaded) {
    MessagePtr outside = put("inbox", "outside");
    MessagePtr deleted = trashed("inbox");
    MessagePtr hidden = put("inbox", "hidden by the search");
    MessagePtr gone = put("inbox", "gone");
    load("inbox");
    if (!loadingLanded())
        GTEST_SKIP() << "needs the model's mailbox loading";

    struct Row {
        std::string name;
        std::vector<MessagePtr> staged;
        std::function<void()> meanwhile;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"one kind", {hidden}, [&] { model->setSearchText("outside"); }, "Moved 1 email to Trash"},
        {"mixed", {outside, deleted}, [] {}, "Permanently deleted 1 email and moved 1 to Trash"},
        {"already gone",
         {gone},
         [&] {
             // With the mailboxes cleared and the message gone from the store, nothing staged is
             // still loaded. The confirmation changes nothing and the status stays "unchanged".
             model->setMailboxes({});
             storage().deletePermanently(*gone);
         },
         "unchanged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load("inbox");
        model->setSearchText("");
        model->setStatusMessage("unchanged");
        // `pendingDeletionIDs` is writable, which lets each row stage IDs directly without going
        // through the dialog.
        model->operations().pendingDeletionIDs().clear();
        for (const MessagePtr& message : row.staged)
            model->operations().pendingDeletionIDs().push_back(message->id);
        row.meanwhile();
        await(model->operations().confirmPendingDeletion());
        EXPECT_EQ(status(), row.expected);
        EXPECT_TRUE(model->operations().pendingDeletionIDs().empty());
    }
    // After all rows, the hidden and outside messages are in the Trash and the already-trashed one
    // is gone for good.
    EXPECT_EQ(folderOnDisk(hidden), ".Trash");
    EXPECT_EQ(folderOnDisk(outside), ".Trash");
    EXPECT_EQ(folderOnDisk(deleted), "");
}

// The destination is an index into the original order, and the moved items keep their relative
// order. {0, 2} to 2 puts a and c just after b, giving b, a, c, d. Source 9 is ignored and
// destination 99 lands at the end. A move that changes nothing emits no signal; any other move
// emits exactly one.
TEST_F(InboxViewModelDeletionTest, MoveMailboxesReordersInMemoryOnly) {
    struct Row {
        std::set<std::size_t> sources;
        std::size_t destination;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {{3}, 0, {"d", "a", "b", "c"}}, {{0}, 4, {"b", "c", "d", "a"}},     {{0, 2}, 2, {"b", "a", "c", "d"}},
        {{1}, 1, {"a", "b", "c", "d"}}, {{1, 9}, 99, {"a", "c", "d", "b"}},
    };
    for (const Row& row : rows) {
        model->setMailboxes({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
        int changes = 0;
        auto connection =
            QObject::connect(model.get(), &InboxViewModel::mailboxesChanged, [&] { ++changes; });
        model->moveMailboxes(row.sources, row.destination);
        QObject::disconnect(connection);
        std::vector<std::string> names;
        for (const Mailbox& mailbox : model->mailboxes())
            names.push_back(mailbox.name);
        EXPECT_EQ(names, row.expected);
        const bool unchanged = names == std::vector<std::string>{"a", "b", "c", "d"};
        EXPECT_EQ(changes, unchanged ? 0 : 1);
    }
    // The reorder never reached the store, which still lists no mailboxes.
    EXPECT_TRUE(storage().mailboxes().empty());
}

} // namespace
} // namespace postlark::testing

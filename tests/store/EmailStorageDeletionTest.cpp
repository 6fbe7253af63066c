// EmailStorageDeletionTest.cpp - permanent deletions under crashes and failed steps, and folders
// whose names no route can carry.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"
#include "store/StoreLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using DeleteStep = EmailStorage::DeleteStep;

const std::vector<testing::TestAttachment> attachmentsOfEach = {{"one.txt", "first file", ""},
                                                                {"two.txt", "second file", "cid-2"}};

std::string rawOf(int n) {
    return testing::multipartMessage("doomed " + std::to_string(n), attachmentsOfEach);
}

/// Standard error captured while it lives, so a check that throws cannot leave it captured.
class CapturedLog {
public:
    CapturedLog() { ::testing::internal::CaptureStderr(); }
    ~CapturedLog() {
        if (!taken_)
            ::testing::internal::GetCapturedStderr();
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    std::string take() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

std::size_t lineCount(const std::string& log) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

/// What is deleted: the first of three messages for good, the Trash holding all three, or their
/// mailbox.
enum class Deletion { oneMessage, emptyTrash, wholeMailbox };

class DeletionFixture : public testing::StoreFixture {
protected:
    /// Three messages with attachments in "doomed" (in the Trash for `emptyTrash`) and a neighbour
    /// in "kept" that no deletion touches.
    void arrange(Deletion deletion) {
        for (int n = 0; n < 3; ++n) {
            MessagePtr stored = storage->store(rawOf(n), "s@example.com", {"r@example.com"}, "doomed");
            storage->addTags(*stored, {"tagged"});
            if (deletion == Deletion::emptyTrash)
                storage->moveToTrash(*stored);
            doomed.push_back(storage->message(stored->id));
        }
        neighbour = storeMessage("a neighbour that stays", "kept");
    }

    /// Runs the deletion, the way its callers do; the number of messages `deleteMailbox` reports,
    /// nothing for the others.
    std::optional<std::int64_t> run(Deletion deletion, EmailStorage& store) const {
        switch (deletion) {
        case Deletion::oneMessage:
            store.deletePermanently(*doomed.front());
            return std::nullopt;
        case Deletion::emptyTrash:
            store.emptyTrash();
            return std::nullopt;
        case Deletion::wholeMailbox:
            return store.deleteMailbox("doomed");
        }
        return std::nullopt;
    }

    /// The message directories on disk, in every folder the store visits, by id.
    std::set<std::string> directoriesOnDisk() const {
        std::set<std::string> names;
        for (const auto& folder :
             StoreLayout::listFolders(root).value_or(std::vector<StoreLayout::ListedDirectory>{}))
            for (const auto& directory : StoreLayout::listDirectories(folder.path, false)
                                             .value_or(std::vector<StoreLayout::ListedDirectory>{}))
                names.insert(directory.name);
        return names;
    }

    static std::set<std::string> indexedIDs(EmailStorage& store) {
        std::set<std::string> ids;
        for (const MessagePtr& message : store.allMessages(true))
            ids.insert(message->id.string());
        return ids;
    }

    static std::vector<std::pair<std::string, std::int64_t>> mailboxCounts(EmailStorage& store) {
        std::vector<std::pair<std::string, std::int64_t>> counts;
        for (const EmailStorage::MailboxCount& mailbox : store.mailboxCounts())
            counts.emplace_back(mailbox.name, mailbox.messages);
        return counts;
    }

    /// The store lists exactly the message folders on disk, as a fresh load of them does, and each
    /// listed message reads whole: record, raw source and attachments.
    void expectIndexFollowsDisk(EmailStorage& store) {
        EXPECT_EQ(indexedIDs(store), directoriesOnDisk());
        auto fresh = reopened();
        EXPECT_EQ(indexedIDs(*fresh), indexedIDs(store));
        EXPECT_EQ(mailboxCounts(*fresh), mailboxCounts(store));
        for (std::size_t n = 0; n < doomed.size(); ++n) {
            MessagePtr found = store.message(doomed[n]->id);
            if (!found)
                continue;
            SCOPED_TRACE(doomed[n]->subject);
            EXPECT_EQ(*found, *doomed[n]);
            EXPECT_EQ(store.rawData(*found), rawOf(static_cast<int>(n)));
            ASSERT_EQ(found->attachments.size(), attachmentsOfEach.size());
            for (std::size_t i = 0; i < attachmentsOfEach.size(); ++i)
                EXPECT_EQ(store.openFile(*found, found->attachments[i].storage.relativePath).read(),
                          attachmentsOfEach[i].content);
        }
        EXPECT_EQ(*store.message(neighbour->id), *neighbour);
    }

    std::size_t listedOfTheDoomed(EmailStorage& store) const {
        return static_cast<std::size_t>(std::count_if(doomed.begin(), doomed.end(), [&](const MessagePtr& m) {
            return store.message(m->id) != nullptr;
        }));
    }

    fs::path deleting() const { return root / EmailStorage::deletingFolderName; }

    std::vector<MessagePtr> doomed;
    MessagePtr neighbour;
};

// MARK: - Crash points

/// A deletion killed right after one step (the `occurrence`-th time it is reached).
struct CrashRow {
    const char* name;
    Deletion deletion;
    DeleteStep stopAfter;
    int occurrence;
    /// The kill came inside the removal: the folders in the deletion folder lost some files.
    bool removalCut;
    /// Messages of the three no longer listed after the restart.
    std::size_t gone;
    /// Whether the restart finds something in the deletion folder to finish (its one log line).
    bool finishes;
};

void PrintTo(const CrashRow& row, std::ostream* out) {
    *out << row.name;
}

const CrashRow crashRows[] = {
    {"OneMessageStopsAfterFound", Deletion::oneMessage, DeleteStep::found, 1, false, 0, false},
    {"OneMessageStopsAfterRenamed", Deletion::oneMessage, DeleteStep::renamed, 1, false, 1, true},
    {"OneMessageStopsWhileRemoving", Deletion::oneMessage, DeleteStep::removing, 1, true, 1, true},
    {"OneMessageStopsAfterRemoved", Deletion::oneMessage, DeleteStep::removed, 1, false, 1, false},
    {"TrashStopsAfterSecondFound", Deletion::emptyTrash, DeleteStep::found, 2, false, 1, true},
    {"TrashStopsAfterSecondRenamed", Deletion::emptyTrash, DeleteStep::renamed, 2, false, 2, true},
    // The fourth rename is the emptied Trash folder itself.
    {"TrashStopsAfterFolderRenamed", Deletion::emptyTrash, DeleteStep::renamed, 4, false, 3, true},
    {"TrashStopsWhileRemoving", Deletion::emptyTrash, DeleteStep::removing, 1, true, 3, true},
    {"MailboxStopsAfterFirstFound", Deletion::wholeMailbox, DeleteStep::found, 1, false, 0, false},
    {"MailboxStopsAfterThirdRenamed", Deletion::wholeMailbox, DeleteStep::renamed, 3, false, 3, true},
    {"MailboxStopsWhileRemoving", Deletion::wholeMailbox, DeleteStep::removing, 1, true, 3, true},
    {"MailboxStopsAfterRemoved", Deletion::wholeMailbox, DeleteStep::removed, 1, false, 3, false},
};

class DeletionCrashTest : public DeletionFixture, public ::testing::WithParamInterface<CrashRow> {};

// The process dies right after one step of a deletion (a child process stopped there with _exit):
// every message is either listed whole or gone from the store altogether, the next start removes
// what the deletion left in one log line, and the deletion can be done again.
TEST_P(DeletionCrashTest, EveryMessageIsWholeOrGone) {
    const CrashRow& row = GetParam();
    arrange(row.deletion);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int reached = 0;
        storage->setDeleteStepHook([&](DeleteStep step) {
            if (step == row.stopAfter && ++reached == row.occurrence)
                ::_exit(0);
        });
        try {
            run(row.deletion, *storage);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3); // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: the deletion failed, 3: it never reached the step";
    if (row.removalCut)
        for (const auto& entry : fs::directory_iterator(deleting()))
            fs::remove(entry.path() / "raw.eml");

    CapturedLog firstStart;
    auto restarted = reopened();
    restarted->counts(true); // the load
    const std::string log = firstStart.take();
    EXPECT_EQ(listedOfTheDoomed(*restarted), doomed.size() - row.gone);
    EXPECT_FALSE(fs::exists(deleting()));
    if (row.finishes) {
        EXPECT_EQ(log.rfind("[Postlark] Finished removing ", 0), 0u) << log;
        EXPECT_EQ(lineCount(log), 1u) << log;
    } else {
        EXPECT_EQ(log, "");
    }
    ASSERT_NO_FATAL_FAILURE(expectIndexFollowsDisk(*restarted));
    CapturedLog secondStart;
    reopened()->counts(true);
    EXPECT_EQ(secondStart.take(), "");

    // What is left deletes as usual.
    if (listedOfTheDoomed(*restarted) > 0) {
        if (row.deletion == Deletion::oneMessage)
            restarted->deletePermanently(*doomed.front());
        else
            run(row.deletion, *restarted);
    }
    if (row.deletion == Deletion::oneMessage)
        EXPECT_EQ(restarted->message(doomed.front()->id), nullptr);
    else
        EXPECT_EQ(listedOfTheDoomed(*restarted), 0u);
    ASSERT_NO_FATAL_FAILURE(expectIndexFollowsDisk(*restarted));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DeletionCrashTest, ::testing::ValuesIn(crashRows),
                         [](const ::testing::TestParamInfo<CrashRow>& info) { return info.param.name; });

// MARK: - Failed steps

/// A deletion whose renames or removal fail part-way (a folder the process may not change, an
/// input/output error), injected at the step before.
struct FailureRow {
    const char* name;
    Deletion deletion;
    DeleteStep failAfter;
    /// Which times the step is reached fail (1-based).
    std::set<int> failing;
    std::errc error;
    /// What the deletion reports: deleted and failed messages; failed 0 means it succeeds.
    std::int64_t deleted;
    std::int64_t failed;
    /// Whether the deleted messages' files are still in the deletion folder afterwards (a failed
    /// removal), for the next start to remove.
    bool leftForTheNextStart;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

const FailureRow failureRows[] = {
    {"OneMessageRenameRefused",
     Deletion::oneMessage,
     DeleteStep::found,
     {1},
     std::errc::permission_denied,
     0,
     1,
     false},
    {"OneMessageRemovalFails",
     Deletion::oneMessage,
     DeleteStep::removing,
     {1},
     std::errc::io_error,
     1,
     0,
     true},
    {"TrashSecondRenameFails",
     Deletion::emptyTrash,
     DeleteStep::found,
     {2},
     std::errc::io_error,
     2,
     1,
     false},
    {"TrashEveryRenameRefused",
     Deletion::emptyTrash,
     DeleteStep::found,
     {1, 2, 3},
     std::errc::permission_denied,
     0,
     3,
     false},
    {"MailboxFirstRenameRefused",
     Deletion::wholeMailbox,
     DeleteStep::found,
     {1},
     std::errc::permission_denied,
     2,
     1,
     false},
    {"MailboxRemovalFails",
     Deletion::wholeMailbox,
     DeleteStep::removing,
     {1},
     std::errc::io_error,
     3,
     0,
     true},
};

class DeletionFailureTest : public DeletionFixture, public ::testing::WithParamInterface<FailureRow> {};

// A failure part-way leaves every message whole or gone and the index equal to the disk: what could
// not be renamed stays listed and readable, in its folder; what was renamed is listed nowhere, also
// when its files could not be removed (the next start removes them). The answer counts both, and
// once the failure is gone the same deletion completes.
TEST_P(DeletionFailureTest, TheIndexFollowsTheDisk) {
    const FailureRow& row = GetParam();
    arrange(row.deletion);
    int reached = 0;
    storage->setDeleteStepHook([&](DeleteStep step) {
        if (step == row.failAfter && row.failing.contains(++reached))
            throw fs::filesystem_error("injected", root, std::make_error_code(row.error));
    });

    const std::size_t listedBefore = listedOfTheDoomed(*storage);
    CapturedLog log;
    std::int64_t reportedDeleted = -1;
    std::int64_t reportedFailed = 0;
    try {
        const std::optional<std::int64_t> count = run(row.deletion, *storage);
        reportedDeleted =
            count.value_or(static_cast<std::int64_t>(listedBefore - listedOfTheDoomed(*storage)));
    } catch (const EmailStorage::PartialDeletion& partial) {
        reportedDeleted = partial.deleted;
        reportedFailed = partial.failed;
        EXPECT_EQ(partial.reason, std::make_error_code(row.error).message());
        EXPECT_EQ(std::string(partial.what()), "Could not delete " + std::to_string(partial.failed) + " of " +
                                                   std::to_string(partial.deleted + partial.failed) +
                                                   " messages: " + partial.reason);
    } catch (const fs::filesystem_error& error) {
        // One message: the rename's own error.
        EXPECT_EQ(error.code(), std::make_error_code(row.error));
        reportedDeleted = 0;
        reportedFailed = 1;
    }
    const std::string logged = log.take();
    EXPECT_EQ(reportedDeleted, row.deleted);
    EXPECT_EQ(reportedFailed, row.failed);
    EXPECT_EQ(listedOfTheDoomed(*storage),
              static_cast<std::size_t>(row.failed) + (row.deletion == Deletion::oneMessage ? 2u : 0u));
    // The folder stays exactly while it holds a message that could not be deleted.
    if (row.deletion != Deletion::oneMessage) {
        const std::string folder = row.deletion == Deletion::emptyTrash ? ".Trash" : "doomed";
        EXPECT_EQ(fs::exists(root / folder), row.failed > 0);
    }
    EXPECT_EQ(fs::exists(deleting()), row.leftForTheNextStart);
    EXPECT_EQ(lineCount(logged), row.leftForTheNextStart ? 1u : 0u) << logged;
    storage->setDeleteStepHook({});
    {
        CapturedLog nextStart; // the fresh load in the check finishes the removal
        ASSERT_NO_FATAL_FAILURE(expectIndexFollowsDisk(*storage));
        EXPECT_EQ(lineCount(nextStart.take()), row.leftForTheNextStart ? 1u : 0u);
    }

    // Without the failure the same deletion completes.
    if (row.failed > 0)
        run(row.deletion, *storage);
    EXPECT_EQ(listedOfTheDoomed(*storage), row.deletion == Deletion::oneMessage ? 2u : 0u);
    EXPECT_FALSE(fs::exists(deleting()));
    ASSERT_NO_FATAL_FAILURE(expectIndexFollowsDisk(*storage));
}

INSTANTIATE_TEST_SUITE_P(PartWay, DeletionFailureTest, ::testing::ValuesIn(failureRows),
                         [](const ::testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// MARK: - Folder names

class UnroutableFolderName : public testing::StoreFixture {};

// A folder made by hand whose name is not UTF-8 would be listed under a name no route can give
// back: it is left out, with one log line that shows its name escaped; its messages stay on disk as
// they are. A capture for a mailbox named so lands in a folder with a UTF-8 name.
TEST_F(UnroutableFolderName, IsLeftOutWithOneEscapedLogLine) {
    const std::string odd = "odd\xff\xfe\nname\x01";
    storeMessage("listed", "inbox");
    const UUID hidden = storeMessage("by hand", "moved")->id;
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    fs::create_directories(root / odd);
    fs::rename(root / "moved" / hidden.string(), root / odd / hidden.string());
    fs::remove(root / "moved");

    CapturedLog log;
    storage = reopened();
    std::vector<std::string> names;
    for (const Mailbox& mailbox : storage->mailboxes())
        names.push_back(mailbox.name);
    const std::string logged = log.take();
    EXPECT_EQ(names, std::vector<std::string>{"inbox"});
    EXPECT_EQ(storage->message(hidden), nullptr);
    EXPECT_EQ(lineCount(logged), 1u) << logged;
    EXPECT_NE(logged.find("/odd\\xff\\xfe\\nname\\x01: its name is not valid UTF-8"), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find('\xff'), std::string::npos);
    EXPECT_TRUE(fs::exists(root / odd / hidden.string() / "raw.eml"));

    MessagePtr captured = storage->store(testing::plainMessage("captured"), "", {},
                                         "bad\xff"
                                         "box");
    EXPECT_EQ(captured->folder, "bad\xEF\xBF\xBD"
                                "box");
    EXPECT_TRUE(reopened()->message(captured->id));
}

} // namespace
} // namespace postlark

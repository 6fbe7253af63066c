// EmailStorageFaultTest.cpp - moves to and from the Trash under crashes and failed writes, and the
// load-time repairs of records that disagree with their place or cannot be read.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"
#include "SearchCorpus.hpp"
#include "platform/FileDescriptor.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/StoreIndexLoader.hpp"
#include "store/StoreLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using MoveStep = EmailStorage::MoveStep;

const std::vector<testing::TestAttachment> attachmentsOfTheMessage = {{"one.txt", "first file", ""},
                                                                      {"two.txt", "second file", "cid-2"}};

std::string rawOfTheMessage() {
    return testing::multipartMessage("kept whole", attachmentsOfTheMessage);
}

/// The message directories holding `id` anywhere below the root.
std::vector<fs::path> directoriesOf(const fs::path& root, const UUID& id) {
    std::vector<fs::path> found;
    for (const auto& folder : fs::directory_iterator(root))
        if (fs::exists(folder.path() / id.string()))
            found.push_back(folder.path() / id.string());
    return found;
}

/// Every path below `directory`, relative to it.
std::set<std::string> filesBelow(const fs::path& directory) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        files.insert(fs::relative(entry.path(), directory).string());
    return files;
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

/// The moves a message makes, each from the state `arrange` leaves.
enum class Move { toTrash, restoreHome, restoreIntoDeletedMailbox, restoreWithoutOrigin };

const char* nameOf(Move move) {
    switch (move) {
    case Move::toTrash:
        return "ToTrash";
    case Move::restoreHome:
        return "RestoreHome";
    case Move::restoreIntoDeletedMailbox:
        return "RestoreIntoDeletedMailbox";
    case Move::restoreWithoutOrigin:
        return "RestoreWithoutOrigin";
    }
    return "?";
}

const char* nameOf(MoveStep step) {
    switch (step) {
    case MoveStep::folderReady:
        return "FolderReady";
    case MoveStep::recordWritten:
        return "RecordWritten";
    case MoveStep::moved:
        return "Moved";
    }
    return "?";
}

class MoveFixture : public testing::StoreFixture {
protected:
    /// Stores the message and brings it to where `move` starts; answers the store's record then.
    MessagePtr arrange(Move move) {
        MessagePtr stored = storage->store(rawOfTheMessage(), "s@example.com", {"r@example.com"}, "projects");
        storage->addTags(*stored, {"kept"});
        storage->setReadState(stored->id, true);
        storeMessage("a neighbour that stays", "projects");
        if (move == Move::toTrash)
            return storage->message(stored->id);
        storage->moveToTrash(*stored);
        if (move == Move::restoreIntoDeletedMailbox)
            storage->deleteMailbox("projects");
        if (move == Move::restoreWithoutOrigin) {
            EmailMessage withoutOrigin = *storage->message(stored->id);
            withoutOrigin.originalFolder.reset();
            storage->save(withoutOrigin);
        }
        return storage->message(stored->id);
    }

    static void run(Move move, EmailStorage& store, const EmailMessage& message) {
        if (move == Move::toTrash)
            store.moveToTrash(message);
        else
            store.restore(message);
    }

    /// Where the message lies once `move` completed, and the original folder it then keeps.
    static std::pair<std::string, std::optional<std::string>> destinationOf(Move move) {
        switch (move) {
        case Move::toTrash:
            return {".Trash", "projects"};
        case Move::restoreHome:
        case Move::restoreIntoDeletedMailbox:
            return {"projects", std::nullopt};
        case Move::restoreWithoutOrigin:
            return {"restored", std::nullopt};
        }
        return {};
    }

    /// The message as `store` has it: one directory on disk, the record naming it, every field but
    /// the place as `before` had it, its raw message and attachments readable.
    void expectWhole(EmailStorage& store, const EmailMessage& before) {
        MessagePtr found = store.message(before.id);
        ASSERT_TRUE(found);
        const std::vector<fs::path> directories = directoriesOf(root, before.id);
        ASSERT_EQ(directories.size(), 1u);
        EXPECT_EQ(root / found->folder / before.id.string(), directories.front());
        EmailMessage expected = before;
        StoreLayout::relocate(expected, found->folder);
        if (!found->isInTrash()) {
            expected.originalFolder.reset();
        } else if (!before.isInTrash()) {
            expected.originalFolder = before.folder;
        } else {
            // A restore stopped before its rename may come back naming "restored", where a message
            // without an original folder goes all the same.
            EXPECT_EQ(found->originalFolder.value_or("restored"), before.originalFolder.value_or("restored"));
            expected.originalFolder = found->originalFolder;
        }
        EXPECT_EQ(*found, expected);
        EXPECT_EQ(store.rawData(*found), rawOfTheMessage());
        ASSERT_EQ(found->attachments.size(), attachmentsOfTheMessage.size());
        for (std::size_t i = 0; i < attachmentsOfTheMessage.size(); ++i)
            EXPECT_EQ(store.openFile(*found, found->attachments[i].storage.relativePath).read(),
                      attachmentsOfTheMessage[i].content);
        // The file says what the index says, bodies included.
        auto bodies = store.withBodies(*found);
        ASSERT_TRUE(bodies);
        EXPECT_EQ(decodeMetadataJSON(testing::readFileText(directories.front() / "metadata.json")), **bodies);
        EXPECT_EQ((*bodies)->textBody, "See attached.");
    }

    /// The message goes to the Trash or back wherever it now is, returns, and is deleted for good.
    void expectRestoresAndDeletes(EmailStorage& store, const UUID& id) {
        MessagePtr found = store.message(id);
        ASSERT_TRUE(found);
        if (!found->isInTrash())
            store.moveToTrash(*found);
        MessagePtr trashed = store.message(id);
        ASSERT_TRUE(trashed->isInTrash());
        const std::string home = trashed->originalFolder.value_or("restored");
        store.restore(*trashed);
        EXPECT_EQ(store.message(id)->folder, home);
        EXPECT_EQ(store.rawData(*store.message(id)), rawOfTheMessage());
        store.deletePermanently(*store.message(id));
        EXPECT_EQ(store.message(id), nullptr);
        EXPECT_TRUE(directoriesOf(root, id).empty());
        EXPECT_EQ(reopened()->message(id), nullptr);
    }
};

// MARK: - Crash points

class MoveCrashTest : public MoveFixture, public ::testing::WithParamInterface<std::tuple<Move, MoveStep>> {};

// The process dies right after one step of the move (a child process is stopped there with _exit);
// the next start finds the message whole in one of its two places, and it goes on as usual.
TEST_P(MoveCrashTest, NextStartFindsTheMessageWhole) {
    const auto [move, stopAfter] = GetParam();
    const MessagePtr before = arrange(move);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        storage->setMoveStepHook([stop = stopAfter](MoveStep step) {
            if (step == stop)
                ::_exit(0);
        });
        try {
            run(move, *storage, *before);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3); // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: the move failed, 3: it never reached the step";

    CapturedLog firstStart;
    auto restarted = reopened();
    restarted->counts(true); // the load
    const std::string log = firstStart.take();
    ASSERT_NO_FATAL_FAILURE(expectWhole(*restarted, *before));
    // Only a record written for the new place before the folder moved needs the repair.
    EXPECT_EQ(log.find("Repaired the record of message") != std::string::npos,
              stopAfter == MoveStep::recordWritten)
        << log;
    // Once repaired, the record is right on disk: a second start repairs nothing.
    CapturedLog secondStart;
    auto again = reopened();
    MessagePtr reloaded = again->message(before->id);
    EXPECT_EQ(secondStart.take(), "");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(*reloaded, *restarted->message(before->id));

    ASSERT_NO_FATAL_FAILURE(expectRestoresAndDeletes(*restarted, before->id));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, MoveCrashTest,
    ::testing::Combine(::testing::Values(Move::toTrash, Move::restoreHome, Move::restoreIntoDeletedMailbox,
                                         Move::restoreWithoutOrigin),
                       ::testing::Values(MoveStep::folderReady, MoveStep::recordWritten, MoveStep::moved)),
    [](const ::testing::TestParamInfo<std::tuple<Move, MoveStep>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + "StopsAfter" + nameOf(std::get<1>(info.param));
    });

// MARK: - Failed steps

class MoveFailureTest : public MoveFixture,
                        public ::testing::WithParamInterface<std::tuple<Move, MoveStep>> {};

// What follows a step fails (the record write on a full disk, the rename): the move throws that
// error and changes nothing, in the index or on disk (no destination folder made for it stays), and
// once the disk has room the same move succeeds.
TEST_P(MoveFailureTest, FailureChangesNothingAndTheMoveCanBeRetried) {
    const auto [move, failingAfter] = GetParam();
    const MessagePtr before = arrange(move);
    const auto [destination, keptOrigin] = destinationOf(move);
    const bool destinationExisted = fs::exists(root / destination);
    const std::string recordBefore =
        testing::readFileText(directoriesOf(root, before->id).front() / "metadata.json");

    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    storage->setMoveStepHook([&, failing = failingAfter](MoveStep step) {
        if (step == failing)
            throw fs::filesystem_error("cannot write file", root, full);
    });
    try {
        run(move, *storage, *before);
        ADD_FAILURE() << "the move did not fail";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), full);
    }
    EXPECT_EQ(storage->message(before->id), before);
    EXPECT_EQ(fs::exists(root / destination), destinationExisted);
    EXPECT_EQ(testing::readFileText(directoriesOf(root, before->id).front() / "metadata.json"), recordBefore);
    ASSERT_NO_FATAL_FAILURE(expectWhole(*storage, *before));
    ASSERT_NO_FATAL_FAILURE(expectWhole(*reopened(), *before));

    storage->setMoveStepHook({});
    run(move, *storage, *before);
    EXPECT_EQ(storage->message(before->id)->folder, destination);
    EXPECT_EQ(storage->message(before->id)->originalFolder, keptOrigin);
    ASSERT_NO_FATAL_FAILURE(expectWhole(*reopened(), *storage->message(before->id)));
}

INSTANTIATE_TEST_SUITE_P(
    BothFallibleSteps, MoveFailureTest,
    ::testing::Combine(::testing::Values(Move::toTrash, Move::restoreHome, Move::restoreIntoDeletedMailbox,
                                         Move::restoreWithoutOrigin),
                       ::testing::Values(MoveStep::folderReady, MoveStep::recordWritten)),
    [](const ::testing::TestParamInfo<std::tuple<Move, MoveStep>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + "FailsAfter" + nameOf(std::get<1>(info.param));
    });

// MARK: - A full disk

/// A small tmpfs mounted on a fresh folder for the life of the object; `mounted` is false where the
/// process may not mount (a container without the privilege), and the test is then skipped.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : path_(where) {
        fs::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

    /// Writes a file that takes every free block.
    void fill() {
        FileDescriptor file(
            ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const std::string block(4096, 'x');
        while (::write(file.get(), block.data(), block.size()) > 0) {
        }
    }
    void makeRoom() { fs::remove(path_ / "filler"); }

private:
    fs::path path_;
    bool mounted_ = false;
};

// The real thing: a file system with no room left. Neither a move to the Trash nor a restore can
// write the record of the new place, so each fails with the system's error and changes nothing;
// with room again both succeed.
TEST(MoveOnAFullDisk, FailsWithTheSystemsErrorAndChangesNothing) {
    testing::TemporaryDirectory directory;
    SmallFileSystem disk(directory.path() / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    const fs::path root = directory.path() / "disk" / "store";
    EmailStorage storage(root);
    MessagePtr inInbox = storage.store(rawOfTheMessage(), "s@example.com", {"r@example.com"}, "projects");
    MessagePtr inTrash = storage.store(rawOfTheMessage(), "s@example.com", {"r@example.com"}, "projects");
    storage.moveToTrash(*inTrash);
    inTrash = storage.message(inTrash->id);
    disk.fill();

    for (const MessagePtr& message : {inInbox, inTrash}) {
        SCOPED_TRACE(message->folder);
        try {
            if (message->isInTrash())
                storage.restore(*message);
            else
                storage.moveToTrash(*message);
            ADD_FAILURE() << "the move did not fail";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_space_on_device);
        }
        EXPECT_EQ(storage.message(message->id), message);
        EXPECT_EQ(storage.rawData(*message), rawOfTheMessage());
        EXPECT_EQ(directoriesOf(root, message->id),
                  std::vector<fs::path>{root / message->folder / message->id.string()});
        EXPECT_EQ(*EmailStorage(root).message(message->id), *message);
    }

    disk.makeRoom();
    storage.moveToTrash(*inInbox);
    storage.restore(*inTrash);
    EXPECT_TRUE(storage.message(inInbox->id)->isInTrash());
    EXPECT_EQ(storage.message(inTrash->id)->folder, "projects");
    EXPECT_EQ(storage.rawData(*storage.message(inInbox->id)), rawOfTheMessage());
}

// MARK: - Load-time repair

/// One damaged message directory and what the next load makes of it.
struct RepairRow {
    const char* name;
    /// Where the message is stored and whether it is then moved to the Trash, before the damage.
    bool inTrash;
    /// Damages the message's directory (at `directory`) behind the store's back; answers where the
    /// directory is now.
    std::function<fs::path(const fs::path& root, const fs::path& directory)> damage;
    /// The folder and original folder the load gives the message; nothing: it is left out.
    std::optional<std::string> folder;
    std::optional<std::string> originalFolder;
    /// Made again from raw.eml (unread, no tags, raw.eml's time) rather than repaired in place.
    bool rebuilt;
    /// The one log line's beginning.
    const char* logged;
};

void PrintTo(const RepairRow& row, std::ostream* out) {
    *out << row.name;
}

fs::path movedTo(const fs::path& root, const fs::path& directory, const std::string& folder) {
    fs::create_directories(root / folder);
    const fs::path target = root / folder / directory.filename();
    fs::rename(directory, target);
    return target;
}

const RepairRow repairRows[] = {
    {"StaleFolderInTrash", false,
     // A move to the Trash of an earlier version, killed between its rename and its record.
     [](const fs::path& root, const fs::path& directory) { return movedTo(root, directory, ".Trash"); },
     ".Trash", "projects", false, "Repaired the record of message .Trash/"},
    {"StaleFolderOutOfTrash", true,
     [](const fs::path& root, const fs::path& directory) { return movedTo(root, directory, "projects"); },
     "projects", std::nullopt, false, "Repaired the record of message projects/"},
    {"RawPathLeavesTheStore", false,
     // A planted record naming a file elsewhere: its paths go back to where it lies.
     [](const fs::path&, const fs::path& directory) {
         EmailMessage planted = decodeMetadataJSON(testing::readFileText(directory / "metadata.json"));
         planted.rawDataRelativePath = "../../outside/secret.eml";
         testing::writeFileText(directory / "metadata.json", encodeMetadataJSON(planted));
         return directory;
     },
     "projects", std::nullopt, false, "Repaired the record of message projects/"},
    {"EmptyMetadata", false,
     [](const fs::path&, const fs::path& directory) {
         testing::writeFileText(directory / "metadata.json", "");
         return directory;
     },
     "projects", std::nullopt, true, "Rebuilt the record of message projects/"},
    {"InvalidJSON", false,
     [](const fs::path&, const fs::path& directory) {
         std::string text = testing::readFileText(directory / "metadata.json");
         testing::writeFileText(directory / "metadata.json", text.substr(0, text.size() / 2));
         return directory;
     },
     "projects", std::nullopt, true, "Rebuilt the record of message projects/"},
    {"EmptyMetadataInTrash", true,
     [](const fs::path&, const fs::path& directory) {
         testing::writeFileText(directory / "metadata.json", "");
         return directory;
     },
     ".Trash", std::nullopt, true, "Rebuilt the record of message .Trash/"},
    {"LyingID", false,
     // A hand edit: the record names another id than its folder's name.
     [](const fs::path&, const fs::path& directory) {
         testing::editMetadata(directory / "metadata.json",
                               [](EmailMessage& record) { record.id = UUID::random(); });
         return directory;
     },
     "projects", std::nullopt, false, "Repaired the record of message projects/"},
    {"MissingRaw", false,
     [](const fs::path&, const fs::path& directory) {
         testing::writeFileText(directory / "metadata.json", "{");
         fs::remove(directory / "raw.eml");
         return directory;
     },
     std::nullopt, std::nullopt, false, "Left message folder projects/"},
};

class LoadRepairTest : public testing::StoreFixture, public ::testing::WithParamInterface<RepairRow> {};

TEST_P(LoadRepairTest, ThePlaceWinsAndUnreadableRecordsAreRebuilt) {
    const RepairRow& row = GetParam();
    MessagePtr stored = storage->store(rawOfTheMessage(), "s@example.com", {"r@example.com"}, "projects");
    storage->addTags(*stored, {"kept"});
    if (row.inTrash)
        storage->moveToTrash(*stored);
    const MessagePtr before = storage->message(stored->id);
    const MessagePtr neighbour = storeMessage("a neighbour that stays", "projects");
    const fs::path directory = row.damage(root, directoryOf(*before));
    const auto rawTime = fs::file_time_type::clock::now() - std::chrono::hours(30);
    if (fs::exists(directory / "raw.eml"))
        fs::last_write_time(directory / "raw.eml", rawTime);
    const std::set<std::string> filesBefore = filesBelow(directory);

    CapturedLog firstStart;
    auto restarted = reopened();
    EXPECT_EQ(restarted->counts(true).total, row.folder ? 2 : 1);
    const std::string log = firstStart.take();
    // One line, naming the message's folder.
    EXPECT_EQ(log.rfind("[Postlark] " + std::string(row.logged) + before->id.string(), 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(*restarted->message(neighbour->id), *neighbour);

    MessagePtr found = restarted->message(before->id);
    if (!row.folder) {
        // Left alone: nothing listed, nothing touched.
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(filesBelow(directory), filesBefore);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, *row.folder);
    EXPECT_EQ(found->originalFolder, row.originalFolder);
    EmailMessage expected = *before;
    if (row.rebuilt) {
        // What ingest made of the same bytes, less what only the store knew.
        EXPECT_FALSE(found->isRead);
        EXPECT_TRUE(found->tags().empty());
        EXPECT_EQ(found->envelopeFrom, "");
        EXPECT_TRUE(found->recipients.empty());
        EXPECT_NEAR(found->receivedAt.unixSeconds(),
                    std::chrono::duration<double>(std::chrono::file_clock::to_sys(rawTime).time_since_epoch())
                        .count(),
                    0.001);
        EXPECT_EQ(found->subject, before->subject);
        EXPECT_EQ(found->size, before->size);
        ASSERT_EQ(found->attachments.size(), before->attachments.size());
        for (std::size_t i = 0; i < before->attachments.size(); ++i) {
            EXPECT_EQ(found->attachments[i].fileName, before->attachments[i].fileName);
            EXPECT_EQ(found->attachments[i].contentID, before->attachments[i].contentID);
            EXPECT_EQ(found->attachments[i].checksums, before->attachments[i].checksums);
        }
        expected = *found;
    }
    StoreLayout::relocate(expected, *row.folder);
    expected.originalFolder = row.originalFolder;
    EXPECT_EQ(*found, expected);
    EXPECT_EQ(restarted->rawData(*found), rawOfTheMessage());
    for (std::size_t i = 0; i < attachmentsOfTheMessage.size(); ++i)
        EXPECT_EQ(restarted->openFile(*found, found->attachments[i].storage.relativePath).read(),
                  attachmentsOfTheMessage[i].content);
    // Written back: the file now says the same, and the next start repairs nothing.
    EXPECT_EQ(decodeMetadataJSON(testing::readFileText(directory / "metadata.json")),
              **restarted->withBodies(*found));
    EXPECT_EQ((*restarted->withBodies(*found))->textBody, "See attached.");
    CapturedLog secondStart;
    auto again = reopened();
    again->counts(true);
    EXPECT_EQ(secondStart.take(), "");
    ASSERT_TRUE(again->message(before->id));
    EXPECT_EQ(*again->message(before->id), *found);

    // And it goes on as any message.
    if (!found->isInTrash())
        restarted->moveToTrash(*found);
    restarted->restore(*restarted->message(before->id));
    EXPECT_EQ(restarted->message(before->id)->folder,
              row.originalFolder.value_or(row.folder == ".Trash" ? "restored" : *row.folder));
    restarted->deletePermanently(*restarted->message(before->id));
    EXPECT_EQ(reopened()->message(before->id), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Damage, LoadRepairTest, ::testing::ValuesIn(repairRows),
                         [](const ::testing::TestParamInfo<RepairRow>& info) { return info.param.name; });

// MARK: - Crash points of the load's repairs

/// A hand edit that the load repairs, and the step of that repair after which the process dies.
struct LoadCrashRow {
    const char* name;
    /// Edits the store at `root` holding `stored` (two messages in "projects", one in "inbox").
    std::function<void(const fs::path& root, const std::vector<MessagePtr>& stored)> edit;
    StoreIndexLoader::Step stopAfter;
};

void PrintTo(const LoadCrashRow& row, std::ostream* out) {
    *out << row.name;
}

void nameTheSecondsID(const fs::path& root, const std::vector<MessagePtr>& stored) {
    const fs::path file = (root / stored[0]->rawDataRelativePath).parent_path() / "metadata.json";
    testing::editMetadata(file, [&](EmailMessage& record) { record.id = stored[1]->id; });
}

void copyTheFirstElsewhere(const fs::path& root, const std::vector<MessagePtr>& stored) {
    const fs::path folder = (root / stored[0]->rawDataRelativePath).parent_path();
    fs::create_directories(root / "elsewhere");
    fs::copy(folder, root / "elsewhere" / folder.filename(), fs::copy_options::recursive);
}

const LoadCrashRow loadCrashRows[] = {
    {"LyingIDStopsAfterRecordRepaired", nameTheSecondsID, StoreIndexLoader::Step::recordRepaired},
    {"CopyStopsAfterRenamed", copyTheFirstElsewhere, StoreIndexLoader::Step::copyRenamed},
    {"CopyStopsAfterRecordWritten", copyTheFirstElsewhere, StoreIndexLoader::Step::copyRecordWritten},
};

class LoadCrashTest : public testing::StoreFixture, public ::testing::WithParamInterface<LoadCrashRow> {};

// The process dies right after one step of a repair the load makes (a child process is stopped there
// with _exit); every start after it lists each message folder once, under its own name, and reads
// the raw message of that folder; the second start repairs nothing more.
TEST_P(LoadCrashTest, EveryFolderIsListedOnceUnderItsName) {
    const LoadCrashRow& row = GetParam();
    const std::vector<MessagePtr> stored = {
        storage->store(rawOfTheMessage(), "s@example.com", {"r@example.com"}, "projects"),
        storeMessage("second", "projects"), storeMessage("third", "inbox")};
    // Closed first: its check of the folders as it closes would make the repair itself. No other
    // thread of the process is busy when it forks.
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    row.edit(root, stored);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StoreIndexLoader::setStepHook([stop = row.stopAfter](StoreIndexLoader::Step step) {
            if (step == stop)
                ::_exit(0);
        });
        EmailStorage(root).counts(true);
        ::_exit(3); // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: the load never reached the step";

    std::vector<MessagePtr> firstListing;
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        CapturedLog log;
        auto restarted = reopened();
        const std::vector<MessagePtr> listed = restarted->allMessages(true);
        const std::string logged = log.take();
        EXPECT_EQ(listed.size(), testing::messageDirectoriesOnDisk(root));
        EXPECT_GE(listed.size(), stored.size());
        std::set<UUID> ids;
        for (const MessagePtr& record : listed) {
            ids.insert(record->id);
            EXPECT_EQ(record->rawDataRelativePath, record->folder + "/" + record->id.string() + "/raw.eml");
            EXPECT_EQ(restarted->rawData(*record), testing::readFileText(root / record->rawDataRelativePath));
        }
        for (const MessagePtr& record : stored)
            EXPECT_TRUE(ids.contains(record->id)) << record->subject;
        if (firstListing.empty()) {
            firstListing = listed;
            continue;
        }
        EXPECT_EQ(logged, "");
        ASSERT_EQ(listed.size(), firstListing.size());
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(*listed[i], *firstListing[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, LoadCrashTest, ::testing::ValuesIn(loadCrashRows),
                         [](const ::testing::TestParamInfo<LoadCrashRow>& info) { return info.param.name; });

} // namespace
} // namespace postlark

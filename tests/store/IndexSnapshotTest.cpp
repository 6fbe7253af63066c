// IndexSnapshotTest.cpp - the index snapshot: its records read back whole, and the folders winning
// over it whenever the two disagree.
#include "store/IndexSnapshot.hpp"

#include "EmailStorageTestSupport.hpp"
#include "SearchCorpus.hpp"

#include "model/MetadataJSON.hpp"
#include "store/EmailStorage.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/LightRecord.hpp"
#include "store/MessageFolderIdentity.hpp"
#include "store/SearchTextFile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

/// The identities the folders of `records` below `root` have now, as a snapshot written after they
/// were proven would carry them (a test need not wait for the clock margin).
std::vector<std::optional<MessageFolderIdentity>> identitiesNow(const fs::path& root,
                                                                const std::vector<MessagePtr>& records) {
    std::vector<std::optional<MessageFolderIdentity>> identities;
    for (const MessagePtr& record : records) {
        const fs::path folder = (root / record->rawDataRelativePath).parent_path();
        struct stat folderInfo {};
        struct stat metadataInfo {};
        if (::lstat(folder.c_str(), &folderInfo) == 0 &&
            ::lstat((folder / "metadata.json").c_str(), &metadataInfo) == 0)
            identities.push_back(MessageFolderIdentity{MessageFolderIdentity::of(folderInfo),
                                                       MessageFolderIdentity::of(metadataInfo)});
        else
            identities.emplace_back();
    }
    return identities;
}

class IndexSnapshotTest : public testing::StoreFixture {
protected:
    fs::path snapshotFile() const { return root / IndexSnapshot::fileName; }

    static std::vector<std::string> namesOf(const std::vector<Mailbox>& mailboxes) {
        std::vector<std::string> names;
        for (const Mailbox& mailbox : mailboxes)
            names.push_back(mailbox.name);
        return names;
    }

    /// Every record and its snippet equal, in the same order; `except` may differ.
    static void expectSameListing(const std::vector<MessagePtr>& actual,
                                  const std::vector<MessagePtr>& expected,
                                  const std::optional<UUID>& except = std::nullopt) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i]->folder + "/" + expected[i]->subject);
            EXPECT_EQ(actual[i]->id, expected[i]->id);
            if (except && *except == expected[i]->id)
                continue;
            EXPECT_EQ(*actual[i], *expected[i]);
            ASSERT_TRUE(LightRecord::snippet(actual[i]));
            EXPECT_EQ(*LightRecord::snippet(actual[i]), *LightRecord::snippet(expected[i]));
        }
    }

    /// `records` with the one of `id` carrying another subject: a snapshot that, if believed, shows.
    static std::vector<MessagePtr>
    withPlantedSubject(std::vector<MessagePtr> records, const UUID& id,
                       const std::string& subject = "planted in the snapshot") {
        for (MessagePtr& record : records)
            if (record->id == id) {
                EmailMessage planted = *record;
                planted.subject = subject;
                record = LightRecord::withChanges(record, std::move(planted));
            }
        return records;
    }

    void storeVariedMessages() {
        storeMessage("plain");
        MessagePtr tagged = storeMessage("tagged", "projects");
        storage->addTags(*tagged, {"Urgent", "later"});
        MessagePtr read = storeMessage("read");
        storage->setReadState(read->id, true);
        storage->moveToTrash(*storeMessage("trashed", "projects"));
        storage->store(testing::multipartMessage("with attachments",
                                                 {{"a.txt", "alpha", "cid-a"}, {"b.bin", "beta", ""}}),
                       "", {}, "files");
        fs::create_directories(root / "empty mailbox");
        storage->reloadIndex(); // the empty mailbox too
        IndexSnapshotWriter::shared().flush();
    }
};

// Everything a light record holds (tags, read state, Trash and original folder, attachments with
// their checksums, headers, size, snippet) comes back from the file exactly, with the identity of
// its folder; a record without a proven identity is not written.
TEST_F(IndexSnapshotTest, RecordsReadBackAsWritten) {
    storeVariedMessages();
    std::vector<MessagePtr> records = storage->allMessages(true);
    std::vector<std::optional<MessageFolderIdentity>> identities;
    for (std::uint64_t i = 0; i < records.size(); ++i)
        identities.push_back(
            MessageFolderIdentity{{7, 100 + i, 4096, -5, 10}, {7, 200 + i, 300 + i, 20, 30}});
    identities.front().reset();
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    ASSERT_TRUE(IndexSnapshot::write(root, records, identities));

    std::string problem;
    auto contents = IndexSnapshot::read(std::make_shared<const fs::path>(root), problem);
    ASSERT_TRUE(contents) << problem;
    records.erase(records.begin());
    identities.erase(identities.begin());
    expectSameListing(contents->records, records);
    ASSERT_EQ(contents->identities.size(), identities.size());
    for (std::size_t i = 0; i < identities.size(); ++i)
        EXPECT_EQ(contents->identities[i], *identities[i]);
    for (const MessagePtr& record : contents->records) {
        EXPECT_TRUE(LightRecord::isLight(record));
        EXPECT_EQ(*LightRecord::root(record), root);
    }
    EXPECT_FALSE(fs::exists(root / IndexSnapshot::temporaryName));
}

// A snapshot that is not whole is never used, whatever it holds: each row damages a snapshot that
// would otherwise show a planted subject, and the folders' own subject must show instead.
TEST_F(IndexSnapshotTest, DamagedSnapshotIsNotUsed) {
    storeVariedMessages();
    const MessagePtr target = storage->latestMessage(false);
    const std::vector<MessagePtr> truth = storage->allMessages(true);
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    // The folders' identities as they are: were it believed, every record would come from it.
    const auto identities = identitiesNow(root, truth);

    struct Row {
        const char* name;
        std::function<void(std::string&)> damage; // on the file's bytes
        bool believed;
    };
    const std::vector<Row> rows = {
        {"intact (the planted subject shows)", [](std::string&) {}, true},
        {"cut in the middle", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, false},
        {"header only", [](std::string& bytes) { bytes.resize(32); }, false},
        {"empty", [](std::string& bytes) { bytes.clear(); }, false},
        {"one bit flipped in a record", [](std::string& bytes) { bytes[bytes.size() - 40] ^= 0x10; }, false},
        {"another version", [](std::string& bytes) { bytes[8] = 99; }, false},
        {"not a snapshot", [](std::string& bytes) { bytes = "{\"json\": true}"; }, false},
        {"trailing bytes", [](std::string& bytes) { bytes += "more"; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
        ASSERT_TRUE(IndexSnapshot::write(root, withPlantedSubject(truth, target->id), identities));
        std::string bytes = testing::readFileText(snapshotFile());
        row.damage(bytes);
        testing::writeFileText(snapshotFile(), bytes);

        auto store = reopened();
        const std::vector<MessagePtr> listed = store->allMessages(true);
        EXPECT_EQ(store->message(target->id)->subject,
                  row.believed ? "planted in the snapshot" : target->subject);
        expectSameListing(listed, truth, target->id);
        IndexSnapshotWriter::shared().flush();
        if (!row.believed) {
            // Rebuilt from the folders in the background, whole again.
            std::string problem;
            auto rebuilt = IndexSnapshot::read(std::make_shared<const fs::path>(root), problem);
            ASSERT_TRUE(rebuilt) << problem;
            expectSameListing(reopened()->allMessages(true), truth);
        }
    }
}

// A write killed midway leaves only its temporary file, which neither hides the snapshot nor piles
// up; a write that fails leaves the snapshot as it was.
TEST_F(IndexSnapshotTest, InterruptedOrFailedWriteLeavesTheSnapshotWhole) {
    storeVariedMessages();
    const std::vector<MessagePtr> truth = storage->allMessages(true);
    storage.reset();
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    const auto identities = identitiesNow(root, truth);
    ASSERT_TRUE(IndexSnapshot::write(root, truth, identities));
    const std::string whole = testing::readFileText(snapshotFile());
    const fs::path temporary = root / IndexSnapshot::temporaryName;
    testing::writeFileText(temporary, whole.substr(0, whole.size() / 3));

    expectSameListing(reopened()->allMessages(true), truth);
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    ASSERT_TRUE(IndexSnapshot::write(root, truth, identities));
    EXPECT_FALSE(fs::exists(temporary)) << "the next write takes the leftover's place";

    fs::create_directory(temporary); // nothing can be written there
    EXPECT_THROW(IndexSnapshot::write(root, {}, {}), fs::filesystem_error);
    EXPECT_EQ(testing::readFileText(snapshotFile()), whole);
    expectSameListing(reopened()->allMessages(true), truth);
}

// What changed in the folders behind the store's back since the snapshot was written shows at the
// next start exactly as a load from the folders alone shows it, while unchanged folders are taken
// from the snapshot.
TEST_F(IndexSnapshotTest, FoldersChangedBehindTheStoresBackWin) {
    storeVariedMessages();
    MessagePtr untouched = storeMessage("untouched");
    MessagePtr deleted = storeMessage("deleted by hand");
    MessagePtr edited = storeMessage("edited by hand");
    MessagePtr moved = storeMessage("moved to another mailbox by hand");
    MessagePtr trashedByHand = storeMessage("moved into the Trash by hand");
    MessagePtr copied = storeMessage("copied into another mailbox by hand");
    MessagePtr unreadable = storeMessage("metadata made unreadable");
    MessagePtr withoutMetadata = storeMessage("metadata removed");
    storage.reset();
    // File times come from a coarse clock: only files older than the snapshot by a margin are taken
    // from it, so the snapshot is written a little after the files.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    {
        auto store = reopened();
        store->reloadIndex();
        IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
        const std::vector<MessagePtr> records = store->allMessages(true);
        ASSERT_TRUE(IndexSnapshot::write(root, withPlantedSubject(records, untouched->id),
                                         identitiesNow(root, records)));
    }

    fs::remove_all(directoryOf(*deleted));
    const fs::path editedFile = directoryOf(*edited) / "metadata.json";
    auto json = nlohmann::json::parse(testing::readFileText(editedFile));
    json["subject"] = "the edit";
    json["isRead"] = true;
    const auto editedTime = fs::last_write_time(editedFile);
    testing::writeFileText(editedFile, json.dump(2));
    fs::last_write_time(editedFile, editedTime); // an editor that keeps the modification time
    fs::create_directories(root / "elsewhere");
    fs::rename(directoryOf(*moved), root / "elsewhere" / moved->id.string());
    fs::rename(directoryOf(*trashedByHand), root / ".Trash" / trashedByHand->id.string());
    fs::copy(directoryOf(*copied), root / "elsewhere" / copied->id.string(), fs::copy_options::recursive);
    testing::writeFileText(directoryOf(*unreadable) / "metadata.json", "{ truncated");
    fs::remove(directoryOf(*withoutMetadata) / "metadata.json");
    // Added by hand: a message folder of another store.
    testing::TemporaryDirectory otherRoot;
    MessagePtr added =
        EmailStorage(otherRoot.path()).store(testing::plainMessage("added by hand"), "", {}, "inbox");
    fs::copy(otherRoot.path() / "inbox" / added->id.string(), root / "inbox" / added->id.string(),
             fs::copy_options::recursive);

    auto restarted = reopened();
    const std::vector<MessagePtr> listed = restarted->allMessages(true);
    EXPECT_EQ(restarted->message(untouched->id)->subject, "planted in the snapshot")
        << "unchanged folders come from the snapshot";
    EXPECT_EQ(restarted->message(deleted->id), nullptr);
    EXPECT_EQ(restarted->message(edited->id)->subject, "the edit");
    EXPECT_EQ(restarted->message(moved->id)->folder, "elsewhere");
    EXPECT_EQ(restarted->message(trashedByHand->id)->folder, ".Trash");
    EXPECT_EQ(restarted->message(unreadable->id)->subject, "metadata made unreadable");
    EXPECT_EQ(restarted->message(withoutMetadata->id), nullptr) << "no metadata.json: no message";
    EXPECT_TRUE(restarted->message(added->id));
    const std::vector<std::string> mailboxes = namesOf(restarted->mailboxes());
    restarted.reset();

    // A load from the folders alone.
    IndexSnapshotWriter::shared().flush();
    fs::remove(snapshotFile());
    auto alone = reopened();
    expectSameListing(listed, alone->allMessages(true), untouched->id);
    EXPECT_EQ(mailboxes, namesOf(alone->mailboxes()));
}

// A session's captures and changes are checked against the folders when the store closes and go into
// the snapshot, so the next start takes every record from it and leaves it as it is; a session that
// changed nothing leaves the snapshot alone.
TEST_F(IndexSnapshotTest, ASessionsWritesAreTakenFromTheSnapshotItLeaves) {
    storeVariedMessages();
    MessagePtr captured = storeMessage("captured in the session");
    storage->setReadState(captured->id, true);
    storage->moveToTrash(*storeMessage("trashed in the session"));
    const std::vector<MessagePtr> truth = storage->allMessages(true);
    // File times come from a coarse clock: files changed shortly before the check are read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    auto fileIdentity = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(snapshotFile().c_str(), &info), 0);
        return std::pair(info.st_ino, info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1'000'000'000ll);
    };
    const auto written = fileIdentity();
    std::string problem;
    auto contents = IndexSnapshot::read(std::make_shared<const fs::path>(root), problem);
    ASSERT_TRUE(contents) << problem;
    EXPECT_EQ(contents->records.size(), truth.size());

    for (const char* start : {"a start after the session", "a start after a session that changed nothing"}) {
        SCOPED_TRACE(start);
        storage = reopened();
        expectSameListing(storage->allMessages(true), truth);
        storage.reset();
        IndexSnapshotWriter::shared().flush();
        EXPECT_EQ(fileIdentity(), written) << "everything was taken from the snapshot";
    }
}

// MARK: - Every start lists what the folders hold

class IndexSnapshotFaultTest;

/// One way the folders, the snapshot or its write go wrong between two starts.
struct SnapshotFault {
    const char* name;
    std::function<void(IndexSnapshotFaultTest&)> apply;
};

void PrintTo(const SnapshotFault& fault, std::ostream* out) {
    *out << fault.name;
}

class IndexSnapshotFaultTest : public IndexSnapshotTest, public ::testing::WithParamInterface<SnapshotFault> {
public:
    using IndexSnapshotTest::directoryOf;
    using IndexSnapshotTest::root;
    using IndexSnapshotTest::snapshotFile;
    using IndexSnapshotTest::storage;

    /// A subject that the searches find, so a record the snapshot invents shows in their answers.
    static constexpr const char* plantedSubject = "editedword planted in the snapshot";

    void SetUp() override {
        testing::storeSearchCorpus(*storage, 120);
        storage->waitForSearchTexts();
        // Files older than a load by the clock margin are taken from the snapshot it leaves.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        restart(); // loads from the folders and leaves the snapshot
        restart(); // loads from it
        std::string problem;
        const auto contents = IndexSnapshot::read(std::make_shared<const fs::path>(root), problem);
        ASSERT_TRUE(contents) << problem;
        ASSERT_EQ(contents->records.size(), storage->allMessages(true).size())
            << "the corpus is taken from it";
    }

    /// The next start of the application: the store closed, its snapshot written, a new one loaded.
    void restart() {
        storage.reset();
        IndexSnapshotWriter::shared().flush();
        storage = reopened();
        storage->mailboxes();
    }

    MessagePtr at(std::size_t position) { return storage->allMessages(true).at(position); }
    fs::path metadataAt(std::size_t position) { return directoryOf(*at(position)) / "metadata.json"; }

    /// A snapshot, believed if whole, that shows the message at `position` under `plantedSubject`.
    std::vector<MessagePtr> plantedRecords(std::size_t position) {
        return withPlantedSubject(storage->allMessages(true), at(position)->id, plantedSubject);
    }
    void writePlantedSnapshot(std::size_t position) {
        IndexSnapshotWriter::shared().flush();
        ASSERT_TRUE(IndexSnapshot::write(root, plantedRecords(position),
                                         identitiesNow(root, storage->allMessages(true))));
    }
    /// The snapshot the store would leave once the folders' identities are proven: records as the
    /// store holds them now.
    void writeCurrentSnapshot() {
        IndexSnapshotWriter::shared().flush();
        const std::vector<MessagePtr> records = storage->allMessages(true);
        ASSERT_TRUE(IndexSnapshot::write(root, records, identitiesNow(root, records)));
    }
    /// The message folder of the record at `position` and that of another record in the same
    /// mailbox (`sameMailbox`) or in another one outside the Trash.
    std::pair<fs::path, fs::path> twoFolders(std::size_t position, bool sameMailbox) {
        const MessagePtr first = at(position);
        for (const MessagePtr& other : storage->allMessages(false))
            if (other->id != first->id && (other->folder == first->folder) == sameMailbox)
                return {directoryOf(*first), directoryOf(*other)};
        ADD_FAILURE() << "no second folder";
        return {};
    }
};

/// A message folder of another store, moved into `root`'s inbox.
void addFolderFromElsewhere(const fs::path& root) {
    testing::TemporaryDirectory other;
    EmailStorage elsewhere(other.path());
    MessagePtr added = elsewhere.store(testing::plainMessage("from elsewhere", "editedword tailmarker\r\n"),
                                       "x@y.z", {"r@x.org"}, "inbox");
    fs::rename(other.path() / "inbox" / added->id.string(), root / "inbox" / added->id.string());
}

/// Writes a planted snapshot in a child process and kills it with SIGKILL once the temporary file has
/// bytes and before it is complete (`complete` false) or once it is complete, before it replaces the
/// snapshot.
void killSnapshotWrite(IndexSnapshotFaultTest& test, bool complete) {
    const std::vector<MessagePtr> planted = test.plantedRecords(3);
    const auto identities = identitiesNow(test.root, test.storage->allMessages(true));
    // No other thread of the process is busy (holding the allocator's locks) when it forks.
    test.storage.reset();
    IndexSnapshotWriter::shared().flush();
    const std::string temporary = (test.root / IndexSnapshot::temporaryName).string();
    std::uintmax_t wholeSize = 0;
    {
        testing::TemporaryDirectory scratch; // the same bytes but the root's identity
        ASSERT_TRUE(IndexSnapshot::write(scratch.path(), planted, identities));
        wholeSize = fs::file_size(scratch.path() / IndexSnapshot::fileName);
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        IndexSnapshot::write(test.root, planted, identities, [&] {
            struct stat info {};
            if (::stat(temporary.c_str(), &info) == 0 && info.st_size > 0 &&
                (static_cast<std::uintmax_t>(info.st_size) == wholeSize) == complete) {
                (void)!::write(ready[1], "x", 1);
                for (;;)
                    ::pause();
            }
            return true;
        });
        ::_exit(1); // never reached: the write pauses before it ends
    }
    ::close(ready[1]);
    char signal = 0;
    EXPECT_EQ(::read(ready[0], &signal, 1), 1) << "the child reached the middle of its write";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_GT(fs::file_size(temporary), 0u);
}

const SnapshotFault snapshotFaults[] = {
    {"a message folder deleted by hand",
     [](IndexSnapshotFaultTest& test) { fs::remove_all(test.metadataAt(5).parent_path()); }},
    {"a message folder added by hand",
     [](IndexSnapshotFaultTest& test) { addFolderFromElsewhere(test.root); }},
    {"a body edited by hand, its modification time kept",
     [](IndexSnapshotFaultTest& test) {
         const fs::path file = test.metadataAt(7);
         const auto modified = fs::last_write_time(file);
         testing::editMetadata(file, [](EmailMessage& record) {
             record.plainTextBody = "editedword and tailmarker";
             record.textBody = "editedword and tailmarker\r\n";
         });
         fs::last_write_time(file, modified);
     }},
    {"tags and read state edited by hand",
     [](IndexSnapshotFaultTest& test) {
         testing::editMetadata(test.metadataAt(8), [](EmailMessage& record) {
             record.setTags({"urgent", "editedword"});
             record.isRead = !record.isRead;
         });
     }},
    {"a message folder moved into the Trash by hand, its record naming its mailbox",
     [](IndexSnapshotFaultTest& test) {
         const fs::path folder = test.metadataAt(10).parent_path();
         fs::create_directories(test.root / ".Trash");
         fs::rename(folder, test.root / ".Trash" / folder.filename());
     }},
    {"the store moved messages into the Trash and back after the snapshot",
     [](IndexSnapshotFaultTest& test) {
         test.storage->moveToTrash(*test.at(2));
         const MessagePtr back = test.storage->allMessages(false).at(4);
         test.storage->moveToTrash(*back);
         test.storage->restore(*test.storage->message(back->id));
     }},
    {"the store deleted, tagged and captured messages after the snapshot",
     [](IndexSnapshotFaultTest& test) {
         test.storage->deletePermanently(*test.at(6));
         test.storage->addTags(*test.at(9), {"editedword"});
         test.storage->store(testing::plainMessage("captured later", "editedword tailmarker\r\n"), "x@y.z",
                             {"r@x.org"}, "inbox");
     }},
    {"a record edited and a folder deleted by hand while the store captured and tagged",
     [](IndexSnapshotFaultTest& test) {
         testing::editMetadata(test.metadataAt(12), [](EmailMessage& record) {
             record.subject += " editedword";
             record.plainTextBody = "editedword and tailmarker";
         });
         fs::remove_all(test.metadataAt(14).parent_path());
         test.storage->addTags(*test.at(13), {"editedword"});
         test.storage->store(testing::plainMessage("captured later", "editedword tailmarker\r\n"), "x@y.z",
                             {"r@x.org"}, "inbox");
         // Older than the clock margin when the store closes, so only the check of the folders finds
         // the edit.
         std::this_thread::sleep_for(std::chrono::milliseconds(1100));
     }},
    {"a record emptied by hand (made again from raw.eml)",
     [](IndexSnapshotFaultTest& test) { testing::writeFileText(test.metadataAt(11), ""); }},
    {"the snapshot cut in the middle",
     [](IndexSnapshotFaultTest& test) {
         test.writePlantedSnapshot(3);
         fs::resize_file(test.snapshotFile(), fs::file_size(test.snapshotFile()) / 2);
     }},
    {"a bit flipped in the snapshot",
     [](IndexSnapshotFaultTest& test) {
         test.writePlantedSnapshot(3);
         std::string bytes = testing::readFileText(test.snapshotFile());
         bytes[bytes.size() / 2] ^= 0x04;
         testing::writeFileText(test.snapshotFile(), bytes);
     }},
    {"the snapshot of another store",
     [](IndexSnapshotFaultTest& test) {
         testing::TemporaryDirectory other;
         {
             EmailStorage elsewhere(other.path());
             testing::storeSearchCorpus(elsewhere, 30);
             elsewhere.reloadIndex();
         }
         IndexSnapshotWriter::shared().flush();
         fs::copy_file(other.path() / IndexSnapshot::fileName, test.snapshotFile(),
                       fs::copy_options::overwrite_existing);
     }},
    {"the snapshot's write killed midway",
     [](IndexSnapshotFaultTest& test) { killSnapshotWrite(test, false); }},
    {"the snapshot's write killed before it replaces the old one",
     [](IndexSnapshotFaultTest& test) { killSnapshotWrite(test, true); }},
    {"a folder renamed into the place of a deleted one",
     [](IndexSnapshotFaultTest& test) {
         const auto [deleted, renamed] = test.twoFolders(4, true);
         fs::remove_all(deleted);
         fs::rename(renamed, deleted);
     }},
    {"two folders swapped across mailboxes",
     [](IndexSnapshotFaultTest& test) {
         const auto [first, second] = test.twoFolders(5, false);
         const fs::path aside = test.root / "aside";
         fs::rename(first, aside);
         fs::rename(second, first);
         fs::rename(aside, second);
     }},
    {"an older copy of a folder put back",
     [](IndexSnapshotFaultTest& test) {
         const fs::path folder = test.metadataAt(6).parent_path();
         testing::TemporaryDirectory aside;
         fs::copy(folder, aside.path() / "older", fs::copy_options::recursive);
         test.storage->addTags(*test.at(6), {"editedword", "urgent"});
         test.writeCurrentSnapshot();
         fs::remove_all(folder);
         fs::rename(aside.path() / "older", folder);
     }},
    {"the snapshot of a sibling copy of the store copied in",
     [](IndexSnapshotFaultTest& test) {
         test.storage.reset();
         IndexSnapshotWriter::shared().flush();
         testing::TemporaryDirectory sibling;
         const fs::path siblingRoot = sibling.path() / "store";
         fs::copy(test.root, siblingRoot, fs::copy_options::recursive);
         {
             EmailStorage copy(siblingRoot);
             copy.addTags(*copy.allMessages(true).at(6), {"editedword", "urgent"});
             copy.removeTags(*copy.allMessages(true).at(8), copy.allMessages(true).at(8)->tags());
             const std::vector<MessagePtr> records = copy.allMessages(true);
             IndexSnapshotWriter::shared().flush();
             ASSERT_TRUE(IndexSnapshot::write(siblingRoot, records, identitiesNow(siblingRoot, records)));
         }
         IndexSnapshotWriter::shared().flush();
         fs::copy_file(siblingRoot / IndexSnapshot::fileName, test.snapshotFile(),
                       fs::copy_options::overwrite_existing);
     }},
    {"a record naming another message's id",
     [](IndexSnapshotFaultTest& test) {
         const UUID other = test.at(8)->id;
         testing::editMetadata(test.metadataAt(9), [&](EmailMessage& record) { record.id = other; });
     }},
    {"a folder copied under its name into another mailbox",
     [](IndexSnapshotFaultTest& test) {
         const fs::path folder = test.metadataAt(10).parent_path();
         fs::create_directories(test.root / "elsewhere");
         fs::copy(folder, test.root / "elsewhere" / folder.filename(), fs::copy_options::recursive);
     }},
    {"the search texts removed, the snapshot kept",
     [](IndexSnapshotFaultTest& test) {
         fs::remove(test.root / SearchTextFile::dataFileName);
         fs::remove(test.root / SearchTextFile::indexFileName);
     }},
    {"the snapshot and the search texts removed",
     [](IndexSnapshotFaultTest& test) {
         fs::remove(test.snapshotFile());
         fs::remove(test.root / SearchTextFile::dataFileName);
         fs::remove(test.root / SearchTextFile::indexFileName);
     }},
};

// Every start after a fault lists exactly what the folders hold, in the order a load from the folders
// alone gives, and its searches answer as the folders say; so does the start after it, which reads
// the snapshot the first one left.
TEST_P(IndexSnapshotFaultTest, EveryStartListsWhatTheFoldersHold) {
    GetParam().apply(*this);
    if (HasFatalFailure())
        return;
    std::vector<std::vector<MessagePtr>> listings;
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        restart();
        testing::expectTheFoldersWin(*storage, root);
        listings.push_back(storage->allMessages(true));
        // Each id leads to the folder named by it, and that folder's raw message.
        for (const MessagePtr& record : listings.back()) {
            EXPECT_EQ(record->rawDataRelativePath, record->folder + "/" + record->id.string() + "/raw.eml");
            EXPECT_EQ(storage->rawData(*record), testing::readFileText(root / record->rawDataRelativePath));
        }
        storage->waitForSearchTexts();
    }
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    fs::remove(snapshotFile());
    storage = reopened();
    const std::vector<MessagePtr> alone = storage->allMessages(true);
    for (const std::vector<MessagePtr>& listing : listings)
        expectSameListing(listing, alone);
}

INSTANTIATE_TEST_SUITE_P(Faults, IndexSnapshotFaultTest, ::testing::ValuesIn(snapshotFaults),
                         [](const ::testing::TestParamInfo<SnapshotFault>& info) {
                             return testing::caseName(info.param.name);
                         });

} // namespace
} // namespace postlark

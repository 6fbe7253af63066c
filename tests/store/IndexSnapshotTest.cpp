// IndexSnapshotTest.cpp - the index snapshot: its records read back whole, and the folders winning
// over it whenever the two disagree.
#include "store/IndexSnapshot.hpp"

#include "EmailStorageTestSupport.hpp"

#include "store/EmailStorage.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/LightRecord.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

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
    static std::vector<MessagePtr> withPlantedSubject(std::vector<MessagePtr> records, const UUID& id) {
        for (MessagePtr& record : records)
            if (record->id == id) {
                EmailMessage planted = *record;
                planted.subject = "planted in the snapshot";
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
// their checksums, headers, size, snippet) comes back from the file exactly.
TEST_F(IndexSnapshotTest, RecordsReadBackAsWritten) {
    storeVariedMessages();
    const std::vector<MessagePtr> records = storage->allMessages(true);
    const auto readSince = Clock::now();
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    ASSERT_TRUE(IndexSnapshot::write(root, records, readSince));

    std::string problem;
    auto contents = IndexSnapshot::read(std::make_shared<const fs::path>(root), problem);
    ASSERT_TRUE(contents) << problem;
    EXPECT_EQ(contents->readSince, readSince);
    expectSameListing(contents->records, records);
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
    // Read "later" than every file: were it believed, every record would come from it.
    const auto readSince = Clock::now() + std::chrono::hours(1);
    storage.reset();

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
        ASSERT_TRUE(IndexSnapshot::write(root, withPlantedSubject(truth, target->id), readSince));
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
    const auto readSince = Clock::now() + std::chrono::hours(1);
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    ASSERT_TRUE(IndexSnapshot::write(root, truth, readSince));
    const std::string whole = testing::readFileText(snapshotFile());
    const fs::path temporary = root / IndexSnapshot::temporaryName;
    testing::writeFileText(temporary, whole.substr(0, whole.size() / 3));

    expectSameListing(reopened()->allMessages(true), truth);
    IndexSnapshotWriter::shared().flush(); // no write of the store's own in between
    ASSERT_TRUE(IndexSnapshot::write(root, truth, readSince));
    EXPECT_FALSE(fs::exists(temporary)) << "the next write takes the leftover's place";

    fs::create_directory(temporary); // nothing can be written there
    EXPECT_THROW(IndexSnapshot::write(root, {}, Clock::now()), fs::filesystem_error);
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
        ASSERT_TRUE(IndexSnapshot::write(root, withPlantedSubject(store->allMessages(true), untouched->id),
                                         Clock::now()));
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

} // namespace
} // namespace postlark

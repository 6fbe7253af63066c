// EmailStorageLeftoverTest.cpp - failed stores leave nothing; loads remove what interrupted ones left;
// a store's parse and writes do not hold up other stores.
#include "EmailStorageTestSupport.hpp"

#include "store/IndexSnapshotWriter.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using testing::StoreFixture;

// Collects the relative path of every file and directory below root, so whole trees can be
// compared before and after an operation.
std::set<std::string> treeBelow(const fs::path& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.insert(fs::relative(it->path(), root).string());
    return paths;
}

class StoreLeftoverTest : public StoreFixture {};

TEST_F(StoreLeftoverTest, AFailedStoreRemovesWhatItWrote) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    // The first row fails after every file has been written; the second fails before the message
    // directory can exist. Both store to "blocked", which is a plain file only in the second row.
    const Row rows[] = {
        {"failure after every file was written",
         [&] { storage->setBeforePublishHook([](const UUID&) { throw std::runtime_error("disk full"); }); }},
        {"folder that cannot take the message", [&] { testing::writeFileText(root / "blocked", "a file"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh storage, so the throwing hook set by the first row does not reach
        // the second.
        storage = std::make_unique<EmailStorage>(root);
        storeMessage("kept");
        // The search texts of the stored message are written beside it first.
        storage->waitForSearchTexts();
        row.arrange();
        // The snapshot writer is flushed so its files are already in "before" and do not count as
        // a difference.
        IndexSnapshotWriter::shared().flush();
        const std::set<std::string> before = treeBelow(root);
        EXPECT_ANY_THROW(storage->store(testing::multipartMessage("lost", {{"a.bin", "bytes", ""}}),
                                        "s@x.org", {"r@x.org"}, "blocked"));
        // Identical trees: the failed store removed each file and directory it had made.
        EXPECT_EQ(treeBelow(root), before);
        EXPECT_EQ(storage->counts(true).total, 1);
        // The root is emptied for the next row.
        fs::remove_all(root);
        fs::create_directories(root);
    }
}

TEST_F(StoreLeftoverTest, LoadRemovesExactlyTheLeftovers) {
    MessagePtr kept = storeMessage("kept");
    storage->waitForSearchTexts();
    const fs::path folder = root / "inbox";
    const std::string temporary = ".tmp-0123456789abcdef";
    auto plant = [&](const fs::path& directory, std::initializer_list<std::string> files) {
        fs::create_directories(directory);
        for (const std::string& file : files) {
            fs::create_directories((directory / file).parent_path());
            testing::writeFileText(directory / file, "x");
        }
    };
    // A directory is removed when it holds nothing or only temporary files, including those inside
    // Attachments; directories holding any other file stay, losing only their temporary files.
    plant(folder / "EMPTY", {});
    plant(folder / "ONLY-TEMPORARY", {temporary});
    plant(folder / "TEMPORARY-ATTACHMENT", {"Attachments/" + temporary});
    plant(folder / "RAW-ONLY", {"raw.eml", temporary});
    plant(folder / "FOREIGN", {"notes.txt"});
    plant(folder / "PARTIAL-ATTACHMENTS", {"Attachments/a.pdf"});
    plant(directoryOf(*kept), {temporary});
    // A complete-looking message in the staging folder is also removed on load, because it was
    // never published.
    plant(root / EmailStorage::stagingFolderName / UUID::random().string(), {"raw.eml", "metadata.json"});

    auto reloaded = reopened();
    EXPECT_EQ(reloaded->counts(true).total, 1);
    // Flushed so the index snapshot is on disk before the tree is listed.
    IndexSnapshotWriter::shared().flush();
    const std::string id = kept->id.string();
    EXPECT_EQ(treeBelow(root),
              (std::set<std::string>{
                  ".contentid-backfill-v1", ".incoming", ".index-snapshot", ".search-texts",
                  ".search-texts-index", "inbox", "inbox/" + id, "inbox/" + id + "/raw.eml",
                  "inbox/" + id + "/metadata.json", "inbox/RAW-ONLY", "inbox/RAW-ONLY/raw.eml",
                  "inbox/FOREIGN", "inbox/FOREIGN/notes.txt", "inbox/PARTIAL-ATTACHMENTS",
                  "inbox/PARTIAL-ATTACHMENTS/Attachments", "inbox/PARTIAL-ATTACHMENTS/Attachments/a.pdf"}));
}

TEST_F(StoreLeftoverTest, ReloadLeavesAStoreInFlightAlone) {
    std::promise<void> reloaded;
    std::shared_future<void> reloadedSignal = reloaded.get_future().share();
    // The hook blocks the store until the reload below has finished.
    storage->setBeforePublishHook([&](const UUID&) { reloadedSignal.wait(); });
    std::future<MessagePtr> stored =
        std::async(std::launch::async, [&] { return storeMessage("in flight"); });
    // The staging directory exists once the store has taken it; reload while it writes there.
    const fs::path staging = root / EmailStorage::stagingFolderName;
    // Spins until the store has put something in the staging folder, so the reload runs while that
    // entry exists.
    while (!fs::exists(staging) || fs::is_empty(staging))
        std::this_thread::yield();
    storage->reloadIndex();
    reloaded.set_value();
    MessagePtr message = stored.get();
    // The reload did not remove the in-flight staging entry, so the store could still publish its
    // message.
    EXPECT_EQ(storage->message(message->id)->subject, "in flight");
    EXPECT_TRUE(fs::exists(directoryOf(*message) / "metadata.json"));
}

TEST_F(StoreLeftoverTest, ASmallMessageIsStoredWhileALargeOneIsInFlight) {
    // The large store waits, after parsing and writing, until the small one has completed. Were
    // stores still serialised for their whole length, the small one could not finish first.
    std::mutex orderLock;
    std::vector<std::string> completed;
    std::promise<void> smallDone;
    std::shared_future<void> smallSignal = smallDone.get_future().share();
    // Only the large store's thread sets this flag, so the hook blocks that store and lets the
    // small one through.
    static thread_local bool isLargeStore = false;
    std::promise<void> largeReady;
    storage->setBeforePublishHook([&](const UUID&) {
        if (!isLargeStore)
            return;
        // Signals that the large store has parsed and written everything and is now held before it
        // publishes.
        largeReady.set_value();
        // A bound only so that a regression fails instead of hanging the run.
        smallSignal.wait_for(std::chrono::minutes(2));
    });
    std::string large = "Subject: large\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
    for (int i = 0; i < 2000; ++i)
        large += "--B\r\nContent-Type: multipart/mixed; boundary=\"B" + std::to_string(i) + "\"\r\n\r\n";
    large += std::string(1 << 20, 'x');

    std::thread largeStore([&] {
        isLargeStore = true;
        storage->store(large, "s@x.org", {"r@x.org"}, "big");
        std::lock_guard guard(orderLock);
        completed.push_back("large");
    });
    // The small store starts only once the large one is held in its hook.
    largeReady.get_future().wait();
    // Runs on the main thread, where the flag is false, so it must finish while the large store is
    // still held.
    storeMessage("small");
    {
        std::lock_guard guard(orderLock);
        completed.push_back("small");
    }
    smallDone.set_value();
    largeStore.join();
    EXPECT_EQ(completed, (std::vector<std::string>{"small", "large"}));
    EXPECT_EQ(storage->counts(true).total, 2);
    // Both stores have cleared their staging entries.
    EXPECT_TRUE(fs::is_empty(root / EmailStorage::stagingFolderName));
}

} // namespace
} // namespace postlark

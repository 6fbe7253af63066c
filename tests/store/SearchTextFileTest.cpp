// SearchTextFileTest.cpp - the store's search text file is a cache the message folders always win
// over: folders changed behind the program's back, damaged or foreign files and writes cut short
// never hide, invent or misreport a message at the next start.
#include "EmailStorageTestSupport.hpp"
#include "SearchCorpus.hpp"

#include "model/MetadataJSON.hpp"
#include "store/ContentDigest.hpp"
#include "store/LightRecord.hpp"
#include "store/SearchTextFile.hpp"
#include "store/SearchTextSource.hpp"
#include "store/StoreSearch.hpp"

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using testing::idsOf;
using testing::readFileText;
using testing::writeFileText;

class SearchTextFileTest : public testing::StoreFixture {
public:
    using StoreFixture::directoryOf;
    using StoreFixture::root;
    using StoreFixture::storage;

    void SetUp() override {
        testing::storeSearchCorpus(*storage, 120);
        storage->waitForSearchTexts();
    }

    fs::path dataFile() const { return root / SearchTextFile::dataFileName; }
    fs::path indexFile() const { return root / SearchTextFile::indexFileName; }

    void restart() {
        storage.reset();
        storage = reopened();
    }

    /// The listing holds every message folder, and every search route finds what the folders say.
    void expectTheFoldersWin() { testing::expectTheFoldersWin(*storage, root); }
};

/// One way the files or the folders change behind the program's back (it is restarted after it).
struct Fault {
    const char* name;
    std::function<void(SearchTextFileTest&)> apply;
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

/// Flips a byte every `step` bytes after the header.
void damage(const fs::path& file, std::size_t step) {
    std::string bytes = readFileText(file);
    for (std::size_t at = 64; at < bytes.size(); at += step)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    writeFileText(file, bytes);
}

fs::path metadataOf(SearchTextFileTest& test, std::size_t position) {
    return test.directoryOf(*test.storage->allMessages(true).at(position)) / "metadata.json";
}

const Fault faults[] = {
    {"a message folder deleted",
     [](SearchTextFileTest& test) { fs::remove_all(metadataOf(test, 5).parent_path()); }},
    {"a message folder added from elsewhere",
     [](SearchTextFileTest& test) {
         testing::TemporaryDirectory other;
         EmailStorage elsewhere(other.path());
         MessagePtr added =
             elsewhere.store(testing::plainMessage("from elsewhere", "editedword tailmarker\r\n"), "x@y.z",
                             {"r@x.org"}, "inbox");
         fs::rename(other.path() / "inbox" / added->id.string(), test.root / "inbox" / added->id.string());
     }},
    {"a message's body and subject edited",
     [](SearchTextFileTest& test) {
         testing::editMetadata(metadataOf(test, 7), [](EmailMessage& record) {
             record.subject += " editedword";
             record.plainTextBody = "editedword and tailmarker";
             record.textBody = "editedword and tailmarker\r\n";
         });
     }},
    {"a message's tags edited",
     [](SearchTextFileTest& test) {
         testing::editMetadata(metadataOf(test, 8), [](EmailMessage& record) {
             record.setTags({"urgent", "editedword"});
         });
     }},
    {"a message restored to its version before a tag change",
     [](SearchTextFileTest& test) {
         const fs::path file = metadataOf(test, 9);
         const std::string before = readFileText(file);
         test.storage->addTags(*test.storage->allMessages(true).at(9), {"editedword"});
         test.storage->waitForSearchTexts();
         writeFileText(file, before);
     }},
    {"a message moved into the Trash by hand, its record naming its mailbox",
     [](SearchTextFileTest& test) {
         const fs::path folder = metadataOf(test, 10).parent_path();
         fs::create_directories(test.root / ".Trash");
         fs::rename(folder, test.root / ".Trash" / folder.filename());
     }},
    {"a message's record emptied (made again from raw.eml)",
     [](SearchTextFileTest& test) { writeFileText(metadataOf(test, 11), ""); }},
    {"every text damaged", [](SearchTextFileTest& test) { damage(test.dataFile(), 97); }},
    {"every entry damaged", [](SearchTextFileTest& test) { damage(test.indexFile(), 41); }},
    {"the texts cut short",
     [](SearchTextFileTest& test) { fs::resize_file(test.dataFile(), fs::file_size(test.dataFile()) / 2); }},
    {"an entry cut short (a write killed)",
     [](SearchTextFileTest& test) {
         fs::resize_file(test.indexFile(), fs::file_size(test.indexFile()) - 40);
     }},
    {"the entries cut at the texts' header (a fresh file killed)",
     [](SearchTextFileTest& test) { fs::resize_file(test.indexFile(), 20); }},
    {"texts of another store (a compaction killed between its two moves)",
     [](SearchTextFileTest& test) {
         testing::TemporaryDirectory other;
         {
             EmailStorage elsewhere(other.path());
             testing::storeSearchCorpus(elsewhere, 30);
             elsewhere.waitForSearchTexts();
         }
         fs::copy_file(other.path() / SearchTextFile::dataFileName, test.dataFile(),
                       fs::copy_options::overwrite_existing);
     }},
    {"both files garbage",
     [](SearchTextFileTest& test) {
         writeFileText(test.dataFile(), std::string(5000, '\x7F'));
         writeFileText(test.indexFile(), std::string(960, '\x01'));
     }},
    {"both files removed",
     [](SearchTextFileTest& test) {
         fs::remove(test.dataFile());
         fs::remove(test.indexFile());
     }},
};

class SearchTextFaultTest : public SearchTextFileTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(SearchTextFaultTest, EveryStartFindsWhatTheFoldersHold) {
    GetParam().apply(*this);
    if (HasFatalFailure())
        return;
    restart();
    {
        SCOPED_TRACE("first start");
        expectTheFoldersWin();
    }
    storage->waitForSearchTexts();
    restart();
    {
        SCOPED_TRACE("second start");
        expectTheFoldersWin();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SearchTextFaultTest, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return testing::caseName(info.param.name);
                         });

// Records the running store writes anew answer for what their folders hold, with no restart: moves to
// and from the Trash, a move that fails and is undone, and a reconcile of folders changed behind its
// back (a body edited that neither the record nor its snippet shows, folders added, removed and moved
// into the Trash with a stale record).
TEST_F(SearchTextFileTest, RecordsWrittenAnewAnswerForWhatTheirFoldersHold) {
    std::vector<MessagePtr> all = storage->allMessages(false);
    storage->moveToTrash(*all.at(3));
    storage->moveToTrash(*all.at(4));
    storage->restore(*storage->message(all.at(4)->id));
    storage->setMoveStepHook([](EmailStorage::MoveStep step) {
        if (step == EmailStorage::MoveStep::recordWritten)
            throw std::runtime_error("no space left");
    });
    EXPECT_THROW(storage->moveToTrash(*all.at(5)), std::runtime_error);
    storage->setMoveStepHook(nullptr);
    {
        SCOPED_TRACE("after the moves");
        expectTheFoldersWin();
    }
    storage->waitForSearchTexts();

    // A text body beside a plain-text body: the snippet comes from the latter.
    const std::map<UUID, EmailMessage> full = testing::fullRecords(*storage);
    const auto withPlain = std::find_if(all.begin() + 9, all.end(), [&](const MessagePtr& record) {
        const EmailMessage& message = full.at(record->id);
        return message.plainTextBody && message.textBody;
    });
    ASSERT_NE(withPlain, all.end());
    testing::editMetadata(directoryOf(**withPlain) / "metadata.json",
                          [](EmailMessage& record) { *record.textBody += " editedword tailmarker"; });
    fs::remove_all(directoryOf(*all.at(7)));
    const fs::path trashedByHand = directoryOf(*all.at(8));
    fs::rename(trashedByHand, root / ".Trash" / trashedByHand.filename());
    {
        testing::TemporaryDirectory other;
        EmailStorage elsewhere(other.path());
        MessagePtr added =
            elsewhere.store(testing::plainMessage("from elsewhere", "editedword tailmarker\r\n"), "x@y.z",
                            {"r@x.org"}, "inbox");
        fs::rename(other.path() / "inbox" / added->id.string(), root / "inbox" / added->id.string());
    }
    storage->reconcileIndex();
    {
        SCOPED_TRACE("after the reconcile");
        expectTheFoldersWin();
    }
    storage->waitForSearchTexts();
    {
        SCOPED_TRACE("after the writer");
        expectTheFoldersWin();
    }
}

// The texts are read from the file after a restart, not derived again: each stored location serves.
TEST_F(SearchTextFileTest, ARestartReadsTheStoredTexts) {
    restart();
    const std::vector<MessagePtr> all = storage->allMessages(true);
    SearchTextFile* file = LightRecord::textFile(all.front());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->open());
    for (const MessagePtr& record : all)
        EXPECT_TRUE(file->find(record->id, LightRecord::textsKey(record))) << record->subject;
}

// Files put in place of the texts as links are not followed: nothing is written through them.
TEST_F(SearchTextFileTest, ALinkInPlaceOfTheFileIsNotFollowed) {
    storage.reset();
    testing::TemporaryDirectory elsewhere;
    const fs::path target = elsewhere.path() / "target";
    writeFileText(target, "keep me");
    fs::remove(dataFile());
    fs::create_symlink(target, dataFile());
    storage = reopened();
    expectTheFoldersWin();
    storage->waitForSearchTexts();
    EXPECT_EQ(readFileText(target), "keep me");
}

// Deleted messages leave dead texts behind; a start that finds them dominating rewrites the file with
// the live ones alone.
TEST_F(SearchTextFileTest, DeadTextsAreDroppedWhenTheyDominate) {
    // Large bodies, so the dead texts pass the size at which a rewrite pays.
    const std::string large(200 * 1024, 'w');
    std::vector<MessagePtr> doomed;
    for (int i = 0; i < 200; ++i)
        doomed.push_back(storage->store(testing::plainMessage("doomed " + std::to_string(i), large + "\r\n"),
                                        "s@x.org", {"r@x.org"}, "bulk"));
    storage->waitForSearchTexts();
    const auto before = fs::file_size(dataFile());
    storage->deleteMailbox("bulk");
    restart();
    storage->waitForSearchTexts();
    EXPECT_LT(fs::file_size(dataFile()), before / 4);
    expectTheFoldersWin();
    restart();
    expectTheFoldersWin();
}

// The digest behind the keys is XXH64: its published values.
// A body is held once in the texts, not once for each search that reads it, whatever its script.
TEST_F(SearchTextFileTest, ABodyIsHeldOnce) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"ASCII prose with separators", "Dear Ann, (see the list) \"quoted\"; <more> text.\r\n"},
        {"Greek capitals", "Η ΟΔΟΣ ΕΙΝΑΙ ΜΑΚΡΙΑ, ΚΑΙ Η ΘΑΛΑΣΣΑ ΒΑΘΙΑ.\r\n"},
        {"German", "Die Straße ist lang; GROSSE Freude, kleine Müh.\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::string body;
        while (body.size() < 64 * 1024)
            body += row.line;
        const auto before = fs::file_size(dataFile());
        for (int i = 0; i < 4; ++i)
            storage->store(testing::plainMessage(std::string(row.name) + " " + std::to_string(i), body),
                           "s@x.org", {"r@x.org"}, "bulk");
        storage->waitForSearchTexts();
        EXPECT_LT(fs::file_size(dataFile()) - before, 4 * body.size() * 5 / 4);
    }
    expectTheFoldersWin();
}

TEST(ContentDigestTest, GivesThePublishedValues) {
    struct Case {
        std::string_view bytes;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"", 0xEF46DB3751D8E999ULL},
        {"a", 0xD24EC4F1A98C6E5BULL},
        {"abc", 0x44BC2CF5AD770999ULL},
        {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentDigest::of(c.bytes), c.digest) << c.bytes;
}

} // namespace
} // namespace postlark

// StoreLinksTest.cpp - symbolic links placed in the store by hand: the load, its repairs, the index
// snapshot and the search texts follow none of them, and every start answers as a fresh load does.
#include "EmailStorageTestSupport.hpp"
#include "SearchCorpus.hpp"

#include "model/MetadataJSON.hpp"
#include "platform/FileDescriptor.hpp"
#include "store/EmailStorage.hpp"
#include "store/IndexSnapshot.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/SearchQuery.hpp"
#include "store/SearchTextFile.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreSearch.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;

/// A word only the files outside the store hold: an answer that shows it read them.
constexpr const char* outsideWord = "outsideword";

class StoreLinksTest;

/// One link placed in the store between two starts.
struct LinkRow {
    const char* name;
    std::function<void(StoreLinksTest&)> apply;
    /// How many messages the start lists beyond those listed before.
    int listedChange;
};

void PrintTo(const LinkRow& row, std::ostream* out) {
    *out << row.name;
}

/// Every file and folder below `directory` with its contents ("" for a folder).
std::map<std::string, std::string> treeOf(const fs::path& directory) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        tree[fs::relative(entry.path(), directory).string()] =
            entry.is_symlink()        ? "link to " + fs::read_symlink(entry.path()).string()
            : entry.is_regular_file() ? testing::readFileText(entry.path())
                                      : std::string();
    return tree;
}

class StoreLinksTest : public testing::StoreFixture, public ::testing::WithParamInterface<LinkRow> {
public:
    using StoreFixture::directoryOf;
    using StoreFixture::root;
    using StoreFixture::storage;

    /// Where the links lead: a message of another origin, an empty folder and mail folders.
    fs::path outside = directory.path() / "outside";
    fs::path outsideRaw = outside / "raw.eml";
    fs::path outsideEmpty = outside / "empty";
    std::string outsideRawBytes;
    MessagePtr target;
    MessagePtr withAttachments;

    void SetUp() override {
        fs::create_directories(outsideEmpty);
        outsideRawBytes = testing::multipartMessage(std::string(outsideWord) + " subject",
                                                    {{"outside.txt", outsideWord, "cid-outside"}});
        // A size no stored message has: a size taken from it shows.
        outsideRawBytes += std::string(7777 - outsideRawBytes.size(), ' ');
        testing::writeFileText(outsideRaw, outsideRawBytes);

        testing::storeSearchCorpus(*storage, 24);
        withAttachments =
            storage->store(testing::multipartMessage("with attachments",
                                                     {{"a.txt", "alpha", "cid-a"}, {"b.bin", "beta", ""}}),
                           "s@x.org", {"r@x.org"}, "files");
        storage->waitForSearchTexts();
        target = storage->allMessages(false).at(3);
        // Files older than a load by the clock margin are taken from the snapshot it leaves, so the
        // first start after a row goes through the snapshot's check of the folders.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        restart();
        restart();
    }

    void restart() {
        storage.reset();
        IndexSnapshotWriter::shared().flush();
        storage = reopened();
        storage->mailboxes();
    }

    fs::path fileOf(const MessagePtr& message, const char* name) const {
        return directoryOf(*message) / name;
    }

    /// Puts a link to `to` in the place of `at`.
    static void replaceWithLink(const fs::path& at, const fs::path& to) {
        fs::remove_all(at);
        fs::create_symlink(to, at);
    }

    /// A message folder outside the store, under `parent`: the outside raw.eml and no record, so a
    /// load that reached it would make one there from the outside bytes.
    fs::path outsideMessageFolder(const fs::path& parent) {
        const fs::path folder = parent / UUID::random().string();
        fs::create_directories(folder);
        testing::writeFileText(folder / "raw.eml", outsideRawBytes);
        return folder;
    }

    /// What the store answers: its listing, its filter searches and its word searches.
    struct Answers {
        std::vector<MessagePtr> listing;
        std::vector<std::vector<UUID>> searches;
    };

    Answers answers() {
        Answers answers{storage->allMessages(true), {}};
        for (const char* text : {"tailmarker", outsideWord, "in:trash alpha", "report", "has:attachment"})
            answers.searches.push_back(
                testing::idsOf(StoreSearch(*storage).matching(SearchQuery::parse(text))));
        for (const char* term : {"tailmarker", outsideWord, "content-type", "alpha"})
            answers.searches.push_back(testing::idsOf(StoreSearch::containingTerms(answers.listing, {term})));
        return answers;
    }

    /// Nothing the store answers or keeps comes from the files outside it.
    void expectNothingReadOutside() {
        for (const MessagePtr& record : storage->allMessages(true)) {
            SCOPED_TRACE(record->folder + "/" + record->subject);
            EXPECT_NE(record->size, std::optional<std::int64_t>(outsideRawBytes.size()));
            const std::optional<FullMessage> full = storage->fullMessage(record->id);
            ASSERT_TRUE(full);
            EXPECT_EQ(encodeMetadataJSON(**full).find(outsideWord), std::string::npos);
        }
        storage->waitForSearchTexts();
        IndexSnapshotWriter::shared().flush();
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            if (!entry.is_symlink() && entry.is_regular_file())
                EXPECT_EQ(testing::readFileText(entry.path()).find(outsideWord), std::string::npos)
                    << entry.path();
    }
};

const LinkRow linkRows[] = {
    {"raw.eml a link to a file outside (the record kept)",
     [](StoreLinksTest& test) { test.replaceWithLink(test.fileOf(test.target, "raw.eml"), test.outsideRaw); },
     0},
    {"raw.eml a link to a file outside, its record emptied",
     [](StoreLinksTest& test) {
         test.replaceWithLink(test.fileOf(test.target, "raw.eml"), test.outsideRaw);
         testing::writeFileText(test.fileOf(test.target, "metadata.json"), "");
     },
     -1},
    {"raw.eml a link to a file outside, its record without a size",
     [](StoreLinksTest& test) {
         test.replaceWithLink(test.fileOf(test.target, "raw.eml"), test.outsideRaw);
         testing::editMetadata(test.fileOf(test.target, "metadata.json"),
                               [](EmailMessage& record) { record.size.reset(); });
     },
     0},
    {"metadata.json a link to a record outside",
     [](StoreLinksTest& test) {
         EmailMessage record =
             decodeMetadataJSON(testing::readFileText(test.fileOf(test.target, "metadata.json")));
         record.subject = outsideWord;
         record.plainTextBody = outsideWord;
         testing::writeFileText(test.outside / "metadata.json", encodeMetadataJSON(record));
         test.replaceWithLink(test.fileOf(test.target, "metadata.json"), test.outside / "metadata.json");
     },
     -1},
    {"metadata.json a link to another message's record in the store",
     [](StoreLinksTest& test) {
         const MessagePtr other = test.storage->allMessages(false).at(5);
         test.replaceWithLink(test.fileOf(test.target, "metadata.json"), test.fileOf(other, "metadata.json"));
     },
     -1},
    {"the Attachments folder a link to a folder outside, its record emptied",
     [](StoreLinksTest& test) {
         test.replaceWithLink(test.fileOf(test.withAttachments, "Attachments"), test.outsideEmpty);
         testing::writeFileText(test.fileOf(test.withAttachments, "metadata.json"), "");
     },
     -1},
    {"the Attachments folder a link to a folder outside (the record kept)",
     [](StoreLinksTest& test) {
         test.replaceWithLink(test.fileOf(test.withAttachments, "Attachments"), test.outsideEmpty);
     },
     0},
    {"a message folder a link to a folder outside",
     [](StoreLinksTest& test) {
         const fs::path folder = test.outsideMessageFolder(test.outside);
         fs::create_symlink(folder, test.root / "inbox" / folder.filename());
     },
     0},
    {"a mailbox folder a link to a folder outside",
     [](StoreLinksTest& test) {
         test.outsideMessageFolder(test.outside / "mailbox");
         fs::create_symlink(test.outside / "mailbox", test.root / "linked mailbox");
     },
     0},
    {"the content-ID marker a link to a file outside that does not exist",
     [](StoreLinksTest& test) {
         test.replaceWithLink(test.root / EmailStorage::contentIDBackfillMarker,
                              test.outsideEmpty / "marker");
     },
     0},
    {"the snapshot and the search texts links to files outside that do not exist",
     [](StoreLinksTest& test) {
         test.storage.reset();
         IndexSnapshotWriter::shared().flush();
         for (std::string_view name :
              {IndexSnapshot::fileName, SearchTextFile::dataFileName, SearchTextFile::indexFileName})
             test.replaceWithLink(test.root / name, test.outsideEmpty / name);
     },
     0},
};

// After each link, two starts list and search exactly as a fresh load of the same folders does, and
// nothing outside the store is read (its word shows nowhere, its size nowhere) or written (the
// folders outside hold what they held).
TEST_P(StoreLinksTest, EveryStartAnswersAsAFreshLoadAndNothingOutsideIsTouched) {
    const std::size_t before = storage->allMessages(true).size();
    GetParam().apply(*this);
    const std::map<std::string, std::string> outsideBefore = treeOf(outside);
    std::vector<Answers> starts;
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        restart();
        starts.push_back(answers());
        EXPECT_EQ(starts.back().listing.size(), before + GetParam().listedChange);
        expectNothingReadOutside();
    }
    storage.reset();
    IndexSnapshotWriter::shared().flush();
    fs::remove(root / IndexSnapshot::fileName);
    storage = reopened();
    const Answers fresh = answers();
    for (const Answers& start : starts) {
        ASSERT_EQ(start.listing.size(), fresh.listing.size());
        for (std::size_t i = 0; i < fresh.listing.size(); ++i)
            EXPECT_EQ(*start.listing[i], *fresh.listing[i]);
        EXPECT_EQ(start.searches, fresh.searches);
    }
    expectNothingReadOutside();
    EXPECT_EQ(treeOf(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Links, StoreLinksTest, ::testing::ValuesIn(linkRows),
                         [](const ::testing::TestParamInfo<LinkRow>& info) {
                             return testing::caseName(info.param.name);
                         });

// The rule every open of the store's own files follows, by the kernel and by its fallback alike: a
// file beneath the directory opens, a link anywhere on the way or at the end does not, whether it
// leads out of the directory or stays inside it.
TEST(StoreFileSystemOpenBeneath, FollowsNoLinkOnTheWayOrAtTheEnd) {
    testing::TemporaryDirectory directory;
    const fs::path base = directory.path() / "base";
    fs::create_directories(base / "folder" / "message");
    testing::writeFileText(base / "folder" / "message" / "raw.eml", "inside");
    testing::writeFileText(directory.path() / "outside.eml", "outside");
    fs::create_symlink(directory.path() / "outside.eml", base / "folder" / "message" / "out.eml");
    fs::create_symlink("raw.eml", base / "folder" / "message" / "beside.eml");
    fs::create_symlink(base / "folder" / "message", base / "folder" / "linked");
    fs::create_symlink(directory.path(), base / "up");
    const FileDescriptor baseFD(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(baseFD.get(), 0);

    struct Row {
        const char* path;
        int flags;
        int error; ///< 0: opens
    };
    const Row rows[] = {
        {"folder/message/raw.eml", O_RDONLY, 0},
        {"folder/message/out.eml", O_RDONLY, ELOOP},
        {"folder/message/beside.eml", O_RDONLY, ELOOP},
        {"folder/linked/raw.eml", O_RDONLY, ELOOP},
        {"up/outside.eml", O_RDONLY, ELOOP},
        {"folder/message/missing.eml", O_RDONLY, ENOENT},
        {"folder/message", O_PATH | O_DIRECTORY, 0},
        {"folder/linked", O_PATH | O_DIRECTORY, ELOOP},
        {"folder/linked", O_PATH, ELOOP},
        {"folder/linked", O_RDONLY | O_DIRECTORY, ELOOP},
    };
    for (const bool kernel : {true, false})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.path) + (kernel ? " (kernel)" : " (fallback)") + " flags " +
                         std::to_string(row.flags));
            errno = 0;
            const FileDescriptor fd(
                StoreFileSystem::openBeneath(baseFD.get(), row.path, row.flags, 0, kernel));
            EXPECT_EQ(fd.get() >= 0 ? 0 : errno, row.error);
            if (fd.get() >= 0 && row.flags == O_RDONLY) {
                std::string content;
                StoreFileSystem::readOpenFile(fd.get(), 6, base / row.path, content);
                EXPECT_EQ(content, "inside");
            }
        }
}

} // namespace
} // namespace postlark

// MessageFileTest.cpp - stored files are opened only below their message's own directory.
#include "store/MessageFile.hpp"

#include "EmailStorageTestSupport.hpp"

#include <sys/stat.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Resolution = MessageFile::Resolution;

/// How the file is opened: the root by path with each resolution, or below a root opened once.
enum class Way { kernel, paths, openedRoot };

// Each test runs once for every Way, because open() switches on GetParam(). The fixture's storage,
// root and directory come from StoreFixture.
class MessageFileTest : public testing::StoreFixture, public ::testing::WithParamInterface<Way> {
protected:
    // Stores two inbox messages with one attachment each. It also writes a file holding "secret"
    // into the fixture directory, which the refusal rows try to reach.
    void SetUp() override {
        message = storage->store(testing::multipartMessage("files", {{"a.txt", "attached bytes", ""}}),
                                 "s@x.org", {"r@x.org"}, "inbox");
        other = storage->store(testing::multipartMessage("other", {{"b.txt", "other bytes", ""}}), "s@x.org",
                               {"r@x.org"}, "inbox");
        testing::writeFileText(directory.path() / "outside", "secret");
        // base is the prefix "inbox/<id>/" of the message's own directory. Rows append to it to
        // name files inside that directory, or to climb out of it.
        base = "inbox/" + message->id.string() + "/";
    }
    // Opens the file in the way the current parameter picks. The final throw runs only for a value
    // outside the enum, and it gives the function an exit on every path.
    MessageFile open(const EmailMessage& record, const std::string& path) const {
        switch (GetParam()) {
        case Way::kernel:
            return MessageFile::open(root, record, path, Resolution::automatic);
        case Way::paths:
            return MessageFile::open(root, record, path, Resolution::pathsOnly);
        case Way::openedRoot:
            return MessageFile::open(MessageFile::Root(root), record, path);
        }
        throw std::logic_error("unknown way");
    }
    std::string read(const EmailMessage& record, const std::string& path) const {
        return open(record, path).read();
    }

    MessagePtr message;
    MessagePtr other;
    std::string base;
};

// The attachment holds "attached bytes", so size() is 14 and read(8) returns the first eight
// bytes, "attached".
TEST_P(MessageFileTest, ReadsTheMessagesOwnFiles) {
    EXPECT_EQ(read(*message, message->rawDataRelativePath), storage->rawData(*message));
    EXPECT_EQ(read(*message, message->attachments[0].storage.relativePath), "attached bytes");
    MessageFile file = open(*message, message->attachments[0].storage.relativePath);
    EXPECT_EQ(file.size(), 14);
    EXPECT_EQ(file.read(8), "attached");
    // A link that stays in the message directory is followed.
    fs::create_symlink("raw.eml", directoryOf(*message) / "link-in");
    EXPECT_EQ(read(*message, base + "link-in"), storage->rawData(*message));
}

// Each row reopens the 14-byte attachment and then rewrites it with row.added extra 'x' bytes. The
// read must see the grown content, cut at maxBytes. Example: {100000, 20, 20} has 100014 bytes
// available and returns 20: "attached bytes" plus six 'x'. {3, 14, 14} returns exactly the
// original content.
TEST_P(MessageFileTest, ReadsWhatTheFileGainedAfterItWasOpened) {
    const fs::path attachment = root / message->attachments[0].storage.relativePath;
    struct Row {
        std::size_t added;    // bytes appended after the open
        std::size_t maxBytes; // the read's limit
        std::size_t expected;
    };
    // The largest size_t stands for a read with no limit.
    const std::size_t all = std::numeric_limits<std::size_t>::max();
    const Row rows[] = {{0, all, 14}, {1, all, 15}, {100000, all, 100014}, {100000, 20, 20}, {3, 14, 14}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.added << " added, limit " << row.maxBytes);
        // The file is reset to its 14 original bytes before every open, so one row's appended
        // bytes never carry into the next row.
        testing::writeFileText(attachment, "attached bytes");
        MessageFile file = open(*message, message->attachments[0].storage.relativePath);
        testing::writeFileText(attachment, "attached bytes" + std::string(row.added, 'x'));
        std::string bytes = file.read(row.maxBytes);
        EXPECT_EQ(bytes.size(), row.expected);
        EXPECT_EQ(bytes.substr(0, 14), "attached bytes");
        // Every byte after the first 14 must be an appended 'x'.
        EXPECT_EQ(bytes.find_first_not_of('x', 14), std::string::npos);
        if (row.maxBytes == all) {
            // The buffer starts out holding "rrr". Equality with bytes then shows that readAll
            // replaces the buffer's earlier content rather than appending to it.
            std::string reused(3, 'r');
            file.readAll(reused);
            EXPECT_EQ(reused, bytes);
        }
    }
}

// Each row names a path and the reason the refusal must give. The link pointing out of the
// directory and the FIFO are created first, so the rows can name them.
TEST_P(MessageFileTest, RefusesEverythingOutsideTheMessageDirectory) {
    fs::create_symlink(directory.path() / "outside", directoryOf(*message) / "link-out");
    // A named pipe is not a regular file; its row expects notRegularFile.
    ASSERT_EQ(::mkfifo((directoryOf(*message) / "fifo").c_str(), 0600), 0);
    fs::create_directories(root / "inbox" / "sub");
    using Reason = MessageFile::Refused::Reason;
    struct Row {
        const char* name;
        std::string rawPath; // the record's rawDataRelativePath
        std::string path;    // the file asked for
        Reason reason;       // what the refusal tells
    };
    const std::string raw = message->rawDataRelativePath;
    // Paths are judged by their components. Even "./raw.eml", which names a file inside the
    // directory, is refused. When the record's raw path is not folder/ID/file, or when it climbs,
    // the valid raw path is refused too, so the allowed directory is taken from the record.
    const Row rows[] = {
        {"climbing out", raw, "../../outside", Reason::pathOutside},
        {"absolute path", raw, (directory.path() / "outside").string(), Reason::pathOutside},
        {"climbing back out of the directory", raw, base + "../../outside", Reason::pathOutside},
        {"dot component", raw, base + "./raw.eml", Reason::pathOutside},
        {"another message's attachment", raw, other->attachments[0].storage.relativePath,
         Reason::pathOutside},
        {"a raw path that is not folder/ID/file", "raw.eml", "raw.eml", Reason::pathOutside},
        {"a raw path that climbs", "inbox/../" + message->id.string() + "/raw.eml", raw, Reason::pathOutside},
        {"symbolic link leading out", raw, base + "link-out", Reason::link},
        {"FIFO", raw, base + "fifo", Reason::notRegularFile},
        {"the directory itself", raw, base + "Attachments", Reason::notRegularFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copies the record, so that each row sets its own rawDataRelativePath without changing
        // the fixture's message.
        EmailMessage record = *message;
        record.rawDataRelativePath = row.rawPath;
        // A row passes on a Refused carrying the expected reason, or on a filesystem_error with a
        // nonzero code. Any successful read fails the row.
        try {
            std::string bytes = read(record, row.path);
            ADD_FAILURE() << "read " << bytes.size() << " bytes";
        } catch (const MessageFile::Refused& refused) {
            // Readers tell a person why a file is not shown.
            EXPECT_EQ(refused.reason, row.reason);
        } catch (const fs::filesystem_error& error) {
            // A path that names nothing inside may also be reported as missing; never read.
            EXPECT_NE(error.code().value(), 0);
        }
    }
}

// After the message is deleted, the same raw path must fail as a missing file
// (no_such_file_or_directory), not as a Refused. That lets callers tell a deleted message apart
// from a forbidden path.
TEST_P(MessageFileTest, AMessageDeletedMeanwhileIsMissingNotRefused) {
    storage->deletePermanently(*message);
    try {
        read(*message, message->rawDataRelativePath);
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// Names each instance Kernel, Paths or OpenedRoot, so a failure shows which way of opening broke.
INSTANTIATE_TEST_SUITE_P(Resolutions, MessageFileTest,
                         ::testing::Values(Way::kernel, Way::paths, Way::openedRoot), [](const auto& info) {
                             return std::string(info.param == Way::kernel  ? "Kernel"
                                                : info.param == Way::paths ? "Paths"
                                                                           : "OpenedRoot");
                         });

// A raw path judged as written, before any file is opened: a copied-in or altered metadata.json
// must not name a file outside its message's directory.
TEST(MessageFilePaths, RefusesAbsolutePathsAndParentComponents) {
    struct Row {
        std::string relative;
        bool contained;
    };
    // Both arguments get the same string. "..ID.." is accepted because only a whole ".." component
    // counts as a parent. "inbox/ID/.." ends in one, and the empty path is refused.
    for (const Row& row : std::vector<Row>{{"inbox/ID/raw.eml", true},
                                           {"inbox/..ID../raw.eml", true},
                                           {"/etc/passwd", false},
                                           {"../secret", false},
                                           {"inbox/../../secret", false},
                                           {"inbox/ID/..", false},
                                           {"..", false},
                                           {"", false}}) {
        SCOPED_TRACE(row.relative);
        EXPECT_EQ(MessageFile::isContainedPath(row.relative, row.relative), row.contained);
    }
}

} // namespace
} // namespace postlark

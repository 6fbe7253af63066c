// AtomicFileTest.cpp - whole-file replacement: content, mode, failures leave no temporary file.
#include "platform/AtomicFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>
#include <sys/stat.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder created by mkdtemp and removed in TearDown. The folder's
// listing can then show any leftover temporary file.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so the array holds the real folder name
        // afterwards.
        char pattern[] = "/tmp/postlark-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A binary read keeps the embedded NUL byte intact when comparing contents.
    std::string read(const fs::path& path) const {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }
    // Names are sorted so the listing can be compared with a fixed vector whatever order the
    // directory gives.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder_))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    fs::path folder_;
};

TEST_F(AtomicFileTest, ReplacesContentWithEachOptionAndLeavesOnlyTheTarget) {
    struct Row {
        const char* name;
        AtomicFile::Options options;
        mode_t expectedMode;
    };
    // Each row gives the options and the permission bits expected. Without a mode the file gets
    // 0644; with mode 0600 it gets 0600, whether fsync is on or not.
    const Row rows[] = {
        {"defaults", {}, 0644},
        {"fsync", {.fsync = true}, 0644},
        {"private with fsync", {.fsync = true, .mode = 0600}, 0600},
        {"private", {.fsync = false, .mode = 0600}, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path target = folder_ / "file.json";
        // Writing twice makes the second call replace a file that already exists, not just create
        // a new one.
        AtomicFile::write(target, "old", row.options);
        // The explicit length of 9 keeps the NUL inside the data instead of cutting the text at
        // it.
        AtomicFile::write(target, std::string("new\0bytes", 9), row.options);
        EXPECT_EQ(read(target), std::string("new\0bytes", 9));
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // Masking with 0777 keeps only the permission bits and drops the file-type bits of
        // st_mode.
        EXPECT_EQ(info.st_mode & 0777, row.expectedMode);
        // Only the target remains, so no temporary file survives a successful write.
        EXPECT_EQ(names(), std::vector<std::string>{"file.json"});
        fs::remove(target);
    }
}

TEST_F(AtomicFileTest, PrivateModeHoldsUnderAPermissiveUmask) {
    // With umask 0, a create that relied on the umask would leave wider bits; the result must
    // still be exactly 0600. The previous umask is restored at once, so later tests are
    // unaffected.
    const mode_t previous = ::umask(0);
    AtomicFile::write(folder_ / "secret", "token", {.fsync = true, .mode = 0600});
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailuresThrowWithTheCauseAndLeaveNoTemporaryFile) {
    // The target is a non-empty directory: the rename fails after the temporary file was written.
    fs::create_directories(folder_ / "occupied" / "inside");
    try {
        AtomicFile::write(folder_ / "occupied", "bytes");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        // The error names the target, not the temporary file, and carries a nonzero system error
        // code.
        EXPECT_EQ(error.path1(), folder_ / "occupied");
        EXPECT_TRUE(error.code());
    }
    // The temporary file written before the rename failed has been removed again.
    EXPECT_EQ(names(), std::vector<std::string>{"occupied"});
    // A missing folder fails at once.
    EXPECT_THROW(AtomicFile::write(folder_ / "missing" / "file", "bytes"), fs::filesystem_error);
}

// writeNew creates the file directly with the given mode and refuses to overwrite an existing one.
TEST_F(AtomicFileTest, WriteNewCreatesInPlaceAndNeverReplaces) {
    const fs::path target = folder_ / "raw.eml";
    AtomicFile::writeNew(target, std::string("new\0bytes", 9), {.fsync = true, .mode = 0600});
    EXPECT_EQ(read(target), std::string("new\0bytes", 9));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // An existing file is refused and kept as it was; nothing else appears beside it.
    try {
        AtomicFile::writeNew(target, "other");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), target);
        // An existing target gives file_exists, and its contents stay as they were.
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(read(target), std::string("new\0bytes", 9));
    EXPECT_EQ(names(), std::vector<std::string>{"raw.eml"});
    EXPECT_THROW(AtomicFile::writeNew(folder_ / "missing" / "file", "bytes"), fs::filesystem_error);
}

TEST_F(AtomicFileTest, RecognisesOnlyItsOwnTemporaryNames) {
    // Accepted names are ".tmp-" followed by exactly 16 lowercase hex digits. The rejects are 15
    // digits, an uppercase digit, 17 digits, no leading dot, an unrelated name and the bare
    // prefix.
    EXPECT_TRUE(AtomicFile::isTemporaryName(".tmp-0123456789abcdef"));
    for (const char* name : {".tmp-0123456789abcde", ".tmp-0123456789abcdeF", ".tmp-0123456789abcdef0",
                             "tmp-0123456789abcdef", "metadata.json", ".tmp-"})
        EXPECT_FALSE(AtomicFile::isTemporaryName(name)) << name;
}

} // namespace
} // namespace postlark

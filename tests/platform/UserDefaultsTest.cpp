// UserDefaultsTest.cpp - the preference file: types, conversions, private atomic writes, bad files.
#include "platform/UserDefaults.hpp"

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace postlark {
namespace {

using nlohmann::json;

// Opens in binary mode and pulls the whole buffer through rdbuf, so comparisons with the planted
// or expected text are exact, byte for byte.
std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Each test gets a fresh temporary directory. The store's file sits two folders below it, and
// neither folder exists until writeFile or a setter creates them.
class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // directory_ is declared before folder_, so it is already constructed when SetUp copies
        // its path.
        folder_ = directory_.path();
    }

    std::filesystem::path file() const { return folder_ / "org.postlark.Postlark" / "defaults.json"; }
    // Writes the text unparsed, so tests can plant corrupt or non-object content the store must
    // cope with.
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

    postlark::testing::TemporaryDirectory directory_;
    std::filesystem::path folder_;
};

// The inner block destroys the first store before the second opens, so the second store can only
// see what reached the disk.
TEST_F(UserDefaultsFile, ValuesKeepTheirTypesAcrossReopening) {
    {
        UserDefaults store(file());
        EXPECT_FALSE(std::filesystem::exists(file())) << "nothing is written before a setter runs";
        EXPECT_TRUE(store.setString("text", "127.0.0.1"));
        EXPECT_TRUE(store.setInteger("number", 1025));
        EXPECT_TRUE(store.setBoolean("flag", false));
        // INT64_MIN checks that the lowest signed value survives the round trip through JSON.
        EXPECT_TRUE(store.setInteger("big", INT64_MIN));
        EXPECT_TRUE(store.setValue("list", json::array({1, "a"})));
    }
    UserDefaults reopened(file());
    EXPECT_EQ(reopened.value("text"), json("127.0.0.1"));
    EXPECT_EQ(reopened.value("number"), json(1025));
    EXPECT_EQ(reopened.value("flag"), json(false));
    EXPECT_EQ(reopened.integer("big"), INT64_MIN);
    EXPECT_EQ(reopened.value("list"), json::array({1, "a"}));
    EXPECT_TRUE(reopened.contains("flag"));
    EXPECT_FALSE(reopened.contains("missing"));
}

// Each row gives what string, integer and boolean return for one stored value, with nullopt
// meaning the getter refuses. For example, "whole" holds 8025.0, a whole-valued float, so it reads
// as 8025 and "8025". "half" (1.5) has no integer. "two" is an integer but not a boolean, because
// only 0 and 1 are. true and false read as 1/0 and "1"/"0". "huge" exceeds int64 and reads only as
// text. The text "1025" never becomes a number.
TEST_F(UserDefaultsFile, TypedGettersConvertOnlyWhatThePlatformStoreConverts) {
    writeFile(R"({"text":"1025","int":1025,"zero":0,"one":1,"two":2,"whole":8025.0,"half":1.5,
                  "true":true,"false":false,"null":null,"list":[1],"huge":18446744073709551615})");
    UserDefaults store(file());
    struct Row {
        const char* key;
        std::optional<std::string> string;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
    };
    const Row rows[] = {
        {"missing", std::nullopt, std::nullopt, std::nullopt},
        {"text", "1025", std::nullopt, std::nullopt},
        {"int", "1025", 1025, std::nullopt},
        {"zero", "0", 0, false},
        {"one", "1", 1, true},
        {"two", "2", 2, std::nullopt},
        {"whole", "8025", 8025, std::nullopt},
        {"half", "1.5", std::nullopt, std::nullopt},
        {"true", "1", 1, true},
        {"false", "0", 0, false},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"list", std::nullopt, std::nullopt, std::nullopt},
        {"huge", "18446744073709551615", std::nullopt, std::nullopt},
    };
    // SCOPED_TRACE puts the row's key into every failure message from this iteration.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(store.string(row.key), row.string);
        EXPECT_EQ(store.integer(row.key), row.integer);
        EXPECT_EQ(store.boolean(row.key), row.boolean);
    }
}

TEST_F(UserDefaultsFile, FileIsPrivateAndReplacedByRename) {
    UserDefaults store(file());
    ASSERT_TRUE(store.setString("Postlark.APIToken", "first"));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // Only the owner may read or write the file, because it can hold an API token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A hard link to the old file keeps the old text only if the write replaced the file as a whole.
    auto oldLink = folder_ / "old.json";
    // A hard link shares the inode. An in-place write would change the text under both names,
    // while a rename gives file() a new inode and leaves oldLink with the first text.
    std::filesystem::create_hard_link(file(), oldLink);
    ::chmod(file().c_str(), 0644);
    // The mode was widened to 0644 just before this setter; the rewrite must bring it back to
    // 0600.
    ASSERT_TRUE(store.setString("Postlark.APIToken", "second"));
    EXPECT_NE(readText(oldLink).find("first"), std::string::npos);
    EXPECT_NE(readText(file()).find("second"), std::string::npos);
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a rewrite restores the private mode";

    // old.json lives in folder_, not in the store's own folder, so this listing should hold only
    // defaults.json.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"defaults.json"}) << "no temporary file is left behind";
}

TEST_F(UserDefaultsFile, OnlyAChangedValueRewritesTheFile) {
    struct Row {
        const char* name;
        std::function<bool(UserDefaults&)> change;
        bool rewritten;
    };
    // A value equal in both type and content skips the write. For example, setInteger("whole",
    // 8025) matches the stored 8025.0. setInteger("flag", 1) replaces a boolean with a number and
    // so rewrites. Every setter reports true, whether or not it wrote.
    const Row rows[] = {
        {"sameInteger", [](UserDefaults& d) { return d.setInteger("Postlark.Port", 1025); }, false},
        {"sameFlag", [](UserDefaults& d) { return d.setBoolean("flag", true); }, false},
        {"sameText", [](UserDefaults& d) { return d.setString("text", "a"); }, false},
        {"wholeNumberAsInteger", [](UserDefaults& d) { return d.setInteger("whole", 8025); }, false},
        {"removeAbsent", [](UserDefaults& d) { return d.remove("absent"); }, false},
        {"flagAsNumber", [](UserDefaults& d) { return d.setInteger("flag", 1); }, true},
        {"integerAsText", [](UserDefaults& d) { return d.setString("Postlark.Port", "1025"); }, true},
        {"otherText", [](UserDefaults& d) { return d.setString("text", "b"); }, true},
        {"removePresent", [](UserDefaults& d) { return d.remove("text"); }, true},
        {"newKey", [](UserDefaults& d) { return d.setBoolean("new", false); }, true},
    };
    const std::string before = R"({"Postlark.Port":1025,"flag":true,"text":"a","whole":8025.0})";
    // A rewrite replaces the file by a new one, so its inode and time tell whether one ran.
    const auto identity = [this] {
        struct stat info {};
        EXPECT_EQ(::stat(file().c_str(), &info), 0);
        // The nanosecond modification time is included along with the inode, so a rewrite is
        // detected even if a freed inode number were handed out again.
        return std::tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same planted file and a freshly opened store.
        writeFile(before);
        UserDefaults store(file());
        const auto unchanged = identity();
        EXPECT_TRUE(row.change(store));
        EXPECT_EQ(identity() != unchanged, row.rewritten);
        if (!row.rewritten) {
            // A skipped write leaves the bytes exactly as planted, including the float form
            // 8025.0, which shows nothing was re-serialized.
            EXPECT_EQ(readText(file()), before);
        }
    }
    // With no file at all, a removal creates none.
    std::filesystem::remove(file());
    UserDefaults empty(file());
    EXPECT_TRUE(empty.remove("absent"));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(UserDefaultsFile, RemoveDeletesTheKeyFromTheFile) {
    UserDefaults store(file());
    store.setString("a", "1");
    store.setString("b", "2");
    EXPECT_TRUE(store.remove("a"));
    EXPECT_FALSE(store.contains("a"));
    // Both sides are parsed, so key order and spacing in the saved file do not matter.
    EXPECT_EQ(json::parse(readText(file())), json::parse(R"({"b":"2"})"));
}

TEST_F(UserDefaultsFile, CorruptOrNonObjectFileReadsAsEmptyAndStaysUntilWritten) {
    // Four inputs are tried: a truncated object, an array, bytes that are not JSON, and an empty
    // file.
    for (const std::string& corrupt : {std::string("{\"Postlark.Port\": 25"), std::string("[1,2]"),
                                       std::string("\xFF\xFE"), std::string("")}) {
        SCOPED_TRACE(corrupt);
        writeFile(corrupt);
        UserDefaults store(file());
        EXPECT_FALSE(store.contains("Postlark.Port"));
        // The getter's optional is tested directly, so this checks that it is empty, not that it
        // holds zero.
        EXPECT_FALSE(store.integer("Postlark.Port"));
        EXPECT_EQ(readText(file()), corrupt) << "reading never rewrites the file";
        // The first successful write replaces the bad content with an object holding only the new
        // key.
        ASSERT_TRUE(store.setInteger("Postlark.Port", 2525));
        EXPECT_EQ(json::parse(readText(file())), json::parse(R"({"Postlark.Port":2525})"));
    }
}

TEST_F(UserDefaultsFile, UnwritableLocationKeepsValueInMemoryAndReportsFailure) {
    std::ofstream(folder_ / "plain-file") << "x";
    // A regular file stands where the store's folder would go, so creating the folder and writing
    // the file both fail.
    UserDefaults store(folder_ / "plain-file" / "defaults.json");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setString("Postlark.APIToken", "do-not-log-me"));
    auto logged = ::testing::internal::GetCapturedStderr();
    // Although saving failed, the value stays readable from memory.
    EXPECT_EQ(store.string("Postlark.APIToken"), "do-not-log-me");
    EXPECT_NE(logged.find("[Postlark] "), std::string::npos);
    // The failure is logged with the program's prefix but without the value itself.
    EXPECT_EQ(logged.find("do-not-log-me"), std::string::npos) << "values may be secret";
}

// Four threads each set 25 distinct keys, 100 in total. Reopening reads only the disk, so every
// key must be in the final file, and no thread's save may drop another's keys.
TEST_F(UserDefaultsFile, ConcurrentSettersLoseNothing) {
    UserDefaults store(file());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i)
                store.setInteger("key-" + std::to_string(t) + "-" + std::to_string(i), i);
        });
    for (auto& thread : threads)
        thread.join();
    UserDefaults reopened(file());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reopened.integer("key-" + std::to_string(t) + "-" + std::to_string(i)), i);
}

} // namespace
} // namespace postlark

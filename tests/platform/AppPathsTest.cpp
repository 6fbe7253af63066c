// AppPathsTest.cpp - XDG base directories and the application's folders, and the log line format.
#include "platform/AppPaths.hpp"
#include "platform/SystemLog.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace postlark {
namespace {

/// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The old value is copied before being changed, so the destructor can restore it even though
    // getenv's pointer may not stay valid.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name))
            old_ = old;
        // A null value means the variable is unset rather than set to empty; the test tells these
        // two apart.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

// All three XDG variables get the same value in each row. Only an absolute path is used; unset,
// empty or relative values fall back to the usual folders under HOME.
TEST(AppPaths, XDGVariablesWinAndInvalidOnesFallBackToHome) {
    // HOME is fixed so the fallback paths are known in advance.
    ScopedEnvironment home("HOME", "/home/tester");
    struct Row {
        const char* name;
        const char* value;
        std::string data, config, cache;
    };
    const Row rows[] = {
        {"absolute", "/x", "/x", "/x", "/x"},
        {"unset", nullptr, "/home/tester/.local/share", "/home/tester/.config", "/home/tester/.cache"},
        {"empty", "", "/home/tester/.local/share", "/home/tester/.config", "/home/tester/.cache"},
        {"relative", "rel/dir", "/home/tester/.local/share", "/home/tester/.config", "/home/tester/.cache"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // These guards are built inside the loop, so each row restores the variables before the
        // next row sets them.
        ScopedEnvironment data("XDG_DATA_HOME", row.value);
        ScopedEnvironment config("XDG_CONFIG_HOME", row.value);
        ScopedEnvironment cache("XDG_CACHE_HOME", row.value);
        EXPECT_EQ(AppPaths::dataHome(), row.data);
        EXPECT_EQ(AppPaths::configHome(), row.config);
        EXPECT_EQ(AppPaths::cacheHome(), row.cache);
    }
}

TEST(AppPaths, ApplicationFoldersSitInsideTheBaseDirectories) {
    ScopedEnvironment data("XDG_DATA_HOME", "/d");
    ScopedEnvironment config("XDG_CONFIG_HOME", "/c");
    ScopedEnvironment cache("XDG_CACHE_HOME", "/k");
    // The application id is appended to each base directory, and the defaults file goes inside the
    // config folder.
    EXPECT_EQ(AppPaths::storeRoot(), "/d/org.postlark.Postlark");
    EXPECT_EQ(AppPaths::defaultsFile(), "/c/org.postlark.Postlark/defaults.json");
    EXPECT_EQ(AppPaths::cacheDirectory(), "/k/org.postlark.Postlark");
}

TEST(SystemLog, WritesOnePrefixedLine) {
    // The log line goes to standard error, which is captured here so it can be compared as text.
    testing::internal::CaptureStderr();
    systemLog("SMTP server started on 127.0.0.1:1025");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Postlark] SMTP server started on 127.0.0.1:1025\n");
}

} // namespace
} // namespace postlark

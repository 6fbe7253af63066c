// AppRelocatorTest.cpp - moving a fake program file into a temporary ~/Applications, and reopening.
#include "shell/AppRelocator.hpp"

#include "support/FakeInstallProbes.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QFile>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Kind = RelocationError::Kind;

// Opens at the end so tellg gives the size, then seeks back and reads everything. A file that
// cannot be opened yields an empty string, because the size is 0 and the failed stream reads
// nothing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Creates any missing parent folders before writing the bytes.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// The names in a folder, hidden ones included; none when it does not exist.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Sorting keeps comparisons independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

/// Records the handover: every call in order, with the launcher's view of the listeners.
class RecordingHost : public RelaunchHost, public ProgramLauncher {
public:
    // Each entry is "stop", "start", "quit", or "launch" plus the program path, with "while
    // listening" added when the listeners were still up.
    std::vector<std::string> events;
    bool listenersRunning = true;
    bool startSucceeds = true;
    QProcessEnvironment launchedEnvironment;

    void stopListeners(std::function<void(bool)> stopped) override {
        events.push_back("stop");
        // The view model answers once both listeners are closed, a loop turn or more later.
        QTimer::singleShot(0, [this, stopped = std::move(stopped)] {
            // exchange reports whether the listeners were running and marks them stopped in one
            // step. A second stop would therefore report false.
            bool wereRunning = std::exchange(listenersRunning, false);
            stopped(wereRunning);
        });
    }
    void startListeners() override {
        events.push_back("start");
        listenersRunning = true;
    }
    void quit() override { events.push_back("quit"); }
    bool startDetached(const QString& program, const QProcessEnvironment& environment,
                       QString& error) override {
        // Tagging launches made while listening shows whether the stop had finished before the new
        // copy started.
        events.push_back(std::string(listenersRunning ? "launch while listening " : "launch ") +
                         QFile::encodeName(program).toStdString());
        launchedEnvironment = environment;
        // The error text is filled only on failure, as a real launcher would when the program is
        // missing.
        if (!startSucceeds)
            error = QStringLiteral("No such file or directory");
        return startSucceeds;
    }
};

class AppRelocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only variables that were set are saved. Any that were unset stay unset, because TearDown
        // unsets both and restores just the saved ones.
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
        probes_.home = directory_.path() / "home";
        fs::create_directories(probes_.home);
        ::setenv("HOME", probes_.home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (probes_.home / ".local/share").c_str(), 1);
        probes_.program = probes_.home / "Downloads/Postlark.AppImage";
        // A few MB that differ at every offset, so a short or shifted copy shows.
        programBytes_.resize(3 << 20);
        for (std::size_t i = 0; i < programBytes_.size(); ++i)
            programBytes_[i] = static_cast<char>((i * 7919) >> 3);
        writeFile(probes_.program, programBytes_);
        // A distinctive mode lets the tests check that the copy keeps the source's permissions.
        fs::permissions(probes_.program, fs::perms(0750));
        const std::string url = "https://example.test/Postlark.AppImage";
        // Records whether this file system accepts user attributes; assertions about the marker
        // run only when it does.
        markerSupported_ =
            ::setxattr(probes_.program.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) == 0;
    }
    void TearDown() override {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Runs one move the way the notice does. The callback must not fire during relocate itself;
    // the helper then pumps the event loop for up to 20 seconds. With no answer, it returns a
    // copyFailed "no answer" error so the assertions fail readably.
    RelocationService::Result relocate() {
        AppRelocator relocator(probes_, host_, host_);
        QObject context;
        std::optional<RelocationService::Result> result;
        relocator.relocate(&context, [&](const RelocationService::Result& outcome) { result = outcome; });
        EXPECT_FALSE(result) << "the answer arrives later, on the loop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(RelocationError(Kind::copyFailed, "no answer"));
    }

    fs::path applications() const { return probes_.home / "Applications"; }
    fs::path target() const { return applications() / "Postlark.AppImage"; }
    fs::path trash() const { return probes_.home / ".local/share/Trash"; }

    testing::TemporaryDirectory directory_;
    testing::FakeInstallProbes probes_;
    RecordingHost host_;
    std::string programBytes_;
    bool markerSupported_ = false;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(AppRelocatorTest, MovesTheProgramIntoApplicationsAndTrashesTheOriginal) {
    AppRelocator relocator(probes_, host_, host_);
    ASSERT_TRUE(relocator.canRelocate());
    // The destination is reported even though ~/Applications does not exist yet.
    EXPECT_EQ(relocator.destinationFolder(), applications()) << "created when missing";

    auto result = relocate();
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<RelocationError>(result).description();
    EXPECT_EQ(std::get<fs::path>(result), target());
    EXPECT_TRUE(readFile(target()) == programBytes_);
    EXPECT_EQ(fs::status(target()).permissions(), fs::perms(0750));
    if (markerSupported_) {
        // The marker is checked with the real attribute reader rather than the fake's, so the copy
        // must carry no download marker on disk.
        EXPECT_FALSE(probes_.SystemInstallProbes::hasDownloadMarker(target()));
    }
    // entries includes hidden names, so a leftover dot-named temporary would show up here.
    EXPECT_EQ(entries(applications()), std::vector<std::string>{"Postlark.AppImage"}) << "no temporary left";
    EXPECT_FALSE(fs::exists(probes_.program));
    // The original goes to the Trash under XDG_DATA_HOME, as a file under files/ with a matching
    // .trashinfo under info/.
    EXPECT_TRUE(readFile(trash() / "files/Postlark.AppImage") == programBytes_);
    EXPECT_TRUE(fs::exists(trash() / "info/Postlark.AppImage.trashinfo"));
}

TEST_F(AppRelocatorTest, ReplacesAnOlderCopyOnlyAfterTheCopyCompleted) {
    writeFile(target(), "older copy");
    auto result = relocate();
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<RelocationError>(result).description();
    EXPECT_TRUE(readFile(target()) == programBytes_);
    // The older copy and the original both went to the Trash, under two names.
    std::vector<std::string> trashed;
    // Each trashed file is labelled "new" if it holds the program bytes, or otherwise by its own
    // text. Sorting then makes the check independent of the names the Trash chose.
    for (const std::string& name : entries(trash() / "files"))
        trashed.push_back(
            readFile(trash() / "files" / name) == programBytes_ ? "new" : readFile(trash() / "files" / name));
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (std::vector<std::string>{"new", "older copy"}));
}

TEST_F(AppRelocatorTest, ASymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
    const fs::path elsewhere = probes_.home / "elsewhere/Postlark.AppImage";
    writeFile(elsewhere, "someone else's file");
    fs::create_directories(applications());
    // The target name is a link to a file outside Applications.
    fs::create_symlink(elsewhere, target());
    auto result = relocate();
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<RelocationError>(result).description();
    EXPECT_FALSE(fs::is_symlink(target()));
    EXPECT_TRUE(readFile(target()) == programBytes_);
    // The linked file keeps its text, so the link itself was replaced and nothing was written
    // through it.
    EXPECT_EQ(readFile(elsewhere), "someone else's file");
}

TEST_F(AppRelocatorTest, AFailedCopyKeepsTheOlderCopyAndLeavesNoTemporary) {
    writeFile(target(), "older copy");
    // A folder opens for reading but fails the first read: the copy breaks after the temporary
    // file was created.
    fs::remove(probes_.program);
    // The program path becomes a folder, so the source opens but cannot be read.
    fs::create_directory(probes_.program);
    auto result = relocate();
    ASSERT_TRUE(std::holds_alternative<RelocationError>(result));
    const RelocationError& error = std::get<RelocationError>(result);
    EXPECT_EQ(error.kind(), Kind::copyFailed);
    // The description names the destination folder, followed by the system's reason after ": ".
    EXPECT_TRUE(
        error.description().starts_with("Couldn't copy Postlark to " + applications().string() + ": "))
        << error.description();
    // The older copy is untouched, no temporary remains, nothing was trashed, and the source
    // folder is still there.
    EXPECT_EQ(readFile(target()), "older copy");
    EXPECT_EQ(entries(applications()), std::vector<std::string>{"Postlark.AppImage"});
    EXPECT_TRUE(entries(trash() / "files").empty());
    EXPECT_TRUE(fs::is_directory(probes_.program));
}

// canRelocate is the answer expected before any move is tried; expected is the error kind relocate
// returns.
struct RefusalCase {
    std::string name;
    std::function<void(testing::FakeInstallProbes&)> arrange;
    Kind expected;
    bool canRelocate;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class AppRelocatorRefusalTest : public AppRelocatorTest, public ::testing::WithParamInterface<RefusalCase> {};

/// Each refusal comes before anything is copied or trashed.
TEST_P(AppRelocatorRefusalTest, RefusesBeforeTouchingAnything) {
    // The row changes files and probes before the relocator is built, so the relocator sees them
    // from the start.
    GetParam().arrange(probes_);
    const fs::path program = probes_.program;
    // A program path that is not a regular file snapshots as empty text.
    const std::string before = fs::is_regular_file(program) ? readFile(program) : std::string();
    AppRelocator relocator(probes_, host_, host_);
    EXPECT_EQ(relocator.canRelocate(), GetParam().canRelocate);
    auto result = relocate();
    ASSERT_TRUE(std::holds_alternative<RelocationError>(result));
    EXPECT_EQ(std::get<RelocationError>(result).kind(), GetParam().expected)
        << std::get<RelocationError>(result).description();
    EXPECT_EQ(fs::is_regular_file(program) ? readFile(program) : std::string(), before);
    EXPECT_TRUE(entries(trash() / "files").empty());
    // Any name starting with a dot in Applications is treated as a leftover temporary.
    for (const std::string& name : entries(applications()))
        EXPECT_NE(name.front(), '.') << "temporary left: " << name;
}

// SameFileAsTheTarget is the only row where canRelocate says yes. Its program and target are hard
// links to one file, so the refusal comes only from relocate.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppRelocatorRefusalTest,
    ::testing::Values(
        RefusalCase{"Sandboxed", [](auto& probes) { probes.sandboxed = true; }, Kind::sandboxed, false},
        RefusalCase{"AlreadyInApplications",
                    [](auto& probes) {
                        fs::create_directories(probes.home / "Applications");
                        fs::rename(probes.program, probes.home / "Applications/Postlark.AppImage");
                        probes.program = probes.home / "Applications/Postlark.AppImage";
                    },
                    Kind::alreadyInstalled, false},
        RefusalCase{"SameFileAsTheTarget",
                    [](auto& probes) {
                        fs::create_directories(probes.home / "Applications");
                        // A hard link makes the target and the program the same file under two
                        // names.
                        fs::create_hard_link(probes.program, probes.home / "Applications/Postlark.AppImage");
                    },
                    Kind::alreadyInstalled, true},
        RefusalCase{"FileWhereTheFolderBelongs",
                    [](auto& probes) { writeFile(probes.home / "Applications", "not a folder"); },
                    Kind::noWritableApplicationsFolder, false},
        RefusalCase{"UnwritableFolder",
                    [](auto& probes) {
                        fs::create_directories(probes.home / "Applications");
                        // The fake probes report this folder as unwritable, whatever its real
                        // mode.
                        probes.unwritable.insert(probes.home / "Applications");
                    },
                    Kind::noWritableApplicationsFolder, false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

struct RelaunchCase {
    std::string name;
    bool startSucceeds;
    bool listenersRunning;
    std::vector<std::string> events;
};

void PrintTo(const RelaunchCase& row, std::ostream* out) {
    *out << row.name;
}

class AppRelocatorRelaunchTest : public ::testing::TestWithParam<RelaunchCase> {};

TEST_P(AppRelocatorRelaunchTest, StopsTheListenersBeforeStartingTheNewCopy) {
    RecordingHost host;
    host.startSucceeds = GetParam().startSucceeds;
    host.listenersRunning = GetParam().listenersRunning;
    testing::FakeInstallProbes probes;
    AppRelocator relocator(probes, host, host);
    ::setenv("APPIMAGE", "/tmp/old/Postlark.AppImage", 1);
    ::setenv("APPDIR", "/tmp/.mount_Postlark", 1);
    // APPIMAGE and APPDIR are set only around this call and removed before the loop runs the
    // deferred stop answer.
    relocator.relaunch("/home/u/Applications/Postlark.AppImage");
    ::unsetenv("APPIMAGE");
    ::unsetenv("APPDIR");
    // The stop answer is queued on the loop, so right after relaunch returns only "stop" has
    // happened.
    EXPECT_EQ(host.events, std::vector<std::string>{"stop"}) << "nothing starts before the listeners closed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.events.size() > 1; }, 5000));
    // A short extra wait lets any late event, such as a stray "start" or "quit", show up before
    // the comparison.
    QTest::qWait(20);
    EXPECT_EQ(host.events, GetParam().events);
    for (const char* variable : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"})
        EXPECT_FALSE(host.launchedEnvironment.contains(QString::fromLatin1(variable))) << variable;
    // The other variables are still passed on; only the listed ones are dropped.
    EXPECT_FALSE(host.launchedEnvironment.isEmpty());
}

// The plain "launch" prefix means the listeners had already stopped when the new copy started.
const std::string launched = "launch /home/u/Applications/Postlark.AppImage";

// On success the old copy quits. On failure the listeners restart only if they were running before
// the stop, which the stop's answer reports.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppRelocatorRelaunchTest,
    ::testing::Values(RelaunchCase{"Started", true, true, {"stop", launched, "quit"}},
                      RelaunchCase{"FailedBringsListenersBack", false, true, {"stop", launched, "start"}},
                      RelaunchCase{"FailedWithListenersOff", false, false, {"stop", launched}}),
    [](const ::testing::TestParamInfo<RelaunchCase>& info) { return info.param.name; });

} // namespace
} // namespace postlark

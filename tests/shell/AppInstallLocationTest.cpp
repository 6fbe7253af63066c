// AppInstallLocationTest.cpp - the install-location status of a program file, through fake probes.
#include "shell/AppInstallLocation.hpp"

#include "support/FakeInstallProbes.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <sys/xattr.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Status = AppInstallLocation::Status;

// One row: a builder that places the program, whether the probes report a download marker, whether
// the volume counts as read-only, and the status expected.
struct StatusCase {
    std::string name;
    /// Prepares the home folder and returns the program path to judge.
    std::function<fs::path(const fs::path& home)> program;
    bool marked;
    bool readOnly;
    Status expected;
};

// gtest prints the row's name instead of dumping its bytes.
void PrintTo(const StatusCase& row, std::ostream* out) {
    *out << row.name;
}

// Creates any missing parent folders and a small file, then returns the path so row builders can
// hand it straight back.
fs::path placeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "program";
    return file;
}

class AppInstallLocationStatusTest : public ::testing::TestWithParam<StatusCase> {};

// Each row gets its own home under a fresh temporary directory, and the probes carry the row's
// flags.
TEST_P(AppInstallLocationStatusTest, Status) {
    const StatusCase& row = GetParam();
    testing::TemporaryDirectory directory;
    testing::FakeInstallProbes probes;
    probes.home = directory.path() / "home";
    fs::create_directories(probes.home);
    probes.program = row.program(probes.home);
    probes.marked = row.marked;
    probes.readOnlyVolume = row.readOnly;
    EXPECT_EQ(AppInstallLocation::detectStatus(probes), row.expected);
}

const fs::path appImage = "Postlark.AppImage";

// A program under ~/Applications counts as installed even on a read-only volume. Outside it, a
// read-only volume gives diskImage, and otherwise a marker gives unmoved. An unmarked file such as
// a local build, a path outside home, or an empty path stays installed. "ApplicationsX" is a
// different folder, not a child of Applications.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppInstallLocationStatusTest,
    ::testing::Values(
        StatusCase{"InApplicationsMarkedReadOnly",
                   [](const fs::path& home) { return placeFile(home / "Applications" / appImage); }, true,
                   true, Status::installed},
        StatusCase{"InApplicationsSubfolder",
                   [](const fs::path& home) { return placeFile(home / "Applications/Tools" / appImage); },
                   true, false, Status::installed},
        StatusCase{"ApplicationsThroughSymlink",
                   [](const fs::path& home) {
                       // The program path is the real file in Apps, while Applications is only a
                       // link to Apps; the row expects installed, so the link is followed.
                       fs::path real = placeFile(home / "Apps" / appImage);
                       fs::create_directory_symlink(home / "Apps", home / "Applications");
                       return real;
                   },
                   true, false, Status::installed},
        StatusCase{"ProgramThroughSymlink",
                   [](const fs::path& home) {
                       placeFile(home / "Applications" / appImage);
                       fs::create_symlink(home / "Applications" / appImage, home / "postlark");
                       // Here the program path itself is the link, and its target lies in
                       // Applications.
                       return home / "postlark";
                   },
                   true, false, Status::installed},
        StatusCase{"SiblingFolderWithLongerName",
                   [](const fs::path& home) { return placeFile(home / "ApplicationsX" / appImage); }, true,
                   false, Status::unmoved},
        StatusCase{"DownloadedOutside",
                   [](const fs::path& home) { return placeFile(home / "Downloads" / appImage); }, true, false,
                   Status::unmoved},
        StatusCase{"ReadOnlyVolume",
                   [](const fs::path& home) { return placeFile(home / "media" / appImage); }, false, true,
                   Status::diskImage},
        StatusCase{"ReadOnlyVolumeMarked",
                   [](const fs::path& home) { return placeFile(home / "media" / appImage); }, true, true,
                   Status::diskImage},
        StatusCase{"BuiltLocally",
                   [](const fs::path& home) { return placeFile(home / "src/build/postlark"); }, false, false,
                   Status::installed},
        StatusCase{"PackageInstall", [](const fs::path&) { return fs::path("/usr/bin/postlark"); }, true,
                   true, Status::installed},
        StatusCase{"UnknownProgram", [](const fs::path&) { return fs::path(); }, true, true,
                   Status::installed}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// The probes' marked flag is left untouched. The same file first reports installed, then unmoved
// once it carries the extended attribute, so the marker is read from the file itself.
TEST(AppInstallLocationTest, ARealDownloadMarkerOutsideApplicationsIsUnmoved) {
    testing::TemporaryDirectory directory;
    testing::FakeInstallProbes probes;
    probes.home = directory.path() / "home";
    probes.program = placeFile(probes.home / "Downloads" / appImage);
    EXPECT_EQ(AppInstallLocation::detectStatus(probes), Status::installed) << "a local build";
    const std::string url = "https://example.test/Postlark.AppImage";
    // When the file system rejects user attributes, the second half cannot run, and the test is
    // skipped rather than failed.
    if (::setxattr(probes.program.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "this file system refuses user attributes";
    EXPECT_EQ(AppInstallLocation::detectStatus(probes), Status::unmoved);
}

} // namespace
} // namespace postlark

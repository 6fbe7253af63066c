// SystemInstallProbesTest.cpp - the real download-marker, volume and folder probes.
#include "platform/SystemInstallProbes.hpp"

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/xattr.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;

// Only the origin attribute marks a download. Clearing removes both the origin and the referrer
// attributes but leaves others alone.
TEST(SystemInstallProbesTest, DownloadMarkerIsTheOriginAttributeAndClearingRemovesBoth) {
    testing::TemporaryDirectory directory;
    const fs::path file = directory.path() / "Postlark.AppImage";
    std::ofstream(file) << "program";
    const auto& probes = SystemInstallProbes::shared();
    EXPECT_FALSE(probes.hasDownloadMarker(file));

    const std::string url = "https://example.test/Postlark.AppImage";
    // Tmpfs and some other file systems refuse user attributes; the test is skipped there rather
    // than failed.
    if (::setxattr(file.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "this file system refuses user attributes";
    ::setxattr(file.c_str(), "user.xdg.referrer.url", url.data(), url.size(), 0);
    ::setxattr(file.c_str(), "user.other", "x", 1, 0);
    EXPECT_TRUE(probes.hasDownloadMarker(file));

    EXPECT_EQ(probes.clearDownloadMarker(file), 0);
    EXPECT_FALSE(probes.hasDownloadMarker(file));
    EXPECT_LT(::getxattr(file.c_str(), "user.xdg.referrer.url", nullptr, 0), 0);
    EXPECT_GE(::getxattr(file.c_str(), "user.other", nullptr, 0), 0) << "other attributes stay";
    EXPECT_EQ(probes.clearDownloadMarker(file), 0) << "nothing left to clear is no failure";
    // A missing file makes clearing fail, which shows as a nonzero result.
    EXPECT_NE(probes.clearDownloadMarker(directory.path() / "missing"), 0);
}

// Any probe that fails falls back. A missing folder is not writable, and a missing path does not
// count as on a read-only volume.
TEST(SystemInstallProbesTest, FoldersVolumesAndTheProgram) {
    testing::TemporaryDirectory directory;
    const fs::path file = directory.path() / "file";
    std::ofstream(file) << "x";
    const auto& probes = SystemInstallProbes::shared();
    EXPECT_TRUE(probes.isWritableFolder(directory.path()));
    EXPECT_FALSE(probes.isWritableFolder(file)) << "a file is no folder";
    EXPECT_FALSE(probes.isWritableFolder(directory.path() / "missing"));
    EXPECT_FALSE(probes.isOnReadOnlyVolume(file));
    EXPECT_FALSE(probes.isOnReadOnlyVolume(directory.path() / "missing"))
        << "a failed probe counts as writable";

    ::unsetenv("APPIMAGE");
    EXPECT_EQ(probes.programPath(), fs::read_symlink("/proc/self/exe"));
    ::setenv("APPIMAGE", file.c_str(), 1);
    // When APPIMAGE names a regular file, it wins; a directory there is ignored. The variable is
    // cleared again at the end so other tests see the default.
    EXPECT_EQ(probes.programPath(), file);
    ::setenv("APPIMAGE", directory.path().c_str(), 1);
    EXPECT_EQ(probes.programPath(), fs::read_symlink("/proc/self/exe")) << "only a regular file counts";
    ::unsetenv("APPIMAGE");
}

} // namespace
} // namespace postlark

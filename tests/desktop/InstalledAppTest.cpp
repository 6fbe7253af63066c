// InstalledAppTest.cpp - whether the program counts as the installed desktop application.
#include "desktop/InstalledApp.hpp"

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace postlark {
namespace {

// Builds real files under a temporary folder so isInstalled can be checked against them.
class InstalledAppDecision : public ::testing::Test {
protected:
    // Creates any missing parent folders, then writes one byte so the file exists.
    void touch(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    std::filesystem::path root() const { return folders.path(); }

    testing::TemporaryDirectory folders;
};

// An environment counts only with a display. After that, either an existing AppImage path is
// enough, or a desktop entry with the program's id under applications/ in the data home or in an
// absolute entry of the colon-separated list. An entry under another id does not count, nor does a
// missing or empty AppImage path.
TEST_F(InstalledAppDecision, NeedsADisplayAndAnAppImageOrADesktopEntry) {
    touch(root() / "Postlark.AppImage");
    touch(root() / "home/applications/org.postlark.Postlark.desktop");
    touch(root() / "second/applications/org.postlark.Postlark.desktop");
    touch(root() / "other/applications/someone.else.desktop");
    const std::string appImage = (root() / "Postlark.AppImage").string();
    const std::filesystem::path emptyHome = root() / "empty";
    const std::string otherDirs = (root() / "other").string();
    struct Row {
        const char* name;
        InstalledApp::Environment environment;
        bool expected;
    };
    // In "NoDisplay", both an existing AppImage and a data home holding the entry are present, so
    // the display check alone gives false.
    const std::vector<Row> rows{
        {"AppImage", {true, appImage, emptyHome, otherDirs}, true},
        {"NoDisplay", {false, appImage, root() / "home", otherDirs}, false},
        {"AppImageMissing", {true, (root() / "gone.AppImage").string(), emptyHome, otherDirs}, false},
        {"EntryInDataHome", {true, std::nullopt, root() / "home", otherDirs}, true},
        {"EntryInSecondDataDir",
         {true, std::nullopt, emptyHome, otherDirs + ":" + (root() / "second").string()},
         true},
        {"RelativeDataDirIgnored", {true, std::nullopt, emptyHome, "second"}, false},
        {"NoEntryAnywhere", {true, std::string(), emptyHome, otherDirs}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InstalledApp::isInstalled(row.environment), row.expected);
    }
}

} // namespace
} // namespace postlark

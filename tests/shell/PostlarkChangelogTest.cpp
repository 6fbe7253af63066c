// PostlarkChangelogTest.cpp - the launch check that opens What's New once after an update.
#include "shell/PostlarkChangelog.hpp"

#include "platform/UserDefaults.hpp"
#include "shell/UserDefaultsKeyValueStore.hpp"
#include "support/LocalHTTPServer.hpp"
#include "support/TamberTestSupport.hpp"
#include "support/TemporaryDirectory.hpp"

#include "TamberChangelog/ChangelogWindowPresenter.hpp"

#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace postlark {
namespace {

using testing::inlinePool;

// Each test gets a fresh fixture: a local feed server, a defaults file in its own temporary
// folder, a key-value store over that file, and no presenter until the check asks for one.
class LaunchCheck : public ::testing::Test {
protected:
    /// Runs the check with a presenter made on first use over the local feed; answers whether the
    /// window is open afterwards.
    bool launch(const std::optional<QString>& version) {
        PostlarkChangelog::showWhatsNewIfUpdated(
            version, store, [this]() -> tamber::ChangelogWindowPresenter& {
                // The presenter is built only the first time the check calls this factory, against
                // the local server's port, so a test can tell from a null presenter that the check
                // never needed one.
                if (!presenter)
                    presenter = std::make_unique<tamber::ChangelogWindowPresenter>(
                        "Postlark",
                        QUrl(QStringLiteral("http://127.0.0.1:%1/postlark/changelog.json").arg(feed.port())),
                        inlinePool());
                return *presenter;
            });
        // False when no presenter was built, when it has no window yet, or when the window is
        // hidden.
        return presenter && presenter->window() && presenter->window()->isVisible();
    }
    std::optional<std::string> recorded() const { return defaults.string("TamberChangelog.LastSeenVersion"); }

    // Every request gets a 200 with a feed listing no versions, so the window can open without any
    // entries.
    LocalHTTPServer feed{[](const auto&) {
        return LocalHTTPServer::Reply::withStatus(200, R"({"schema":1,"app":"postlark","versions":[]})");
    }};
    testing::TemporaryDirectory folder;
    // Declared after the folder, because members are built in declaration order and the folder
    // must exist before its path names this file.
    UserDefaults defaults{folder.path() / "defaults.json"};
    UserDefaultsKeyValueStore store{defaults};
    // Declared last, so it is destroyed first, before the store, the defaults and the feed server
    // it was built over.
    std::unique_ptr<tamber::ChangelogWindowPresenter> presenter;
};

TEST_F(LaunchCheck, OpensWhatsNewOnceAfterAnUpdate) {
    // With no version recorded yet, the check records 1.0 and shows nothing.
    EXPECT_FALSE(launch("1.0")) << "first launch: recorded, nothing shown";
    EXPECT_EQ(recorded(), "1.0");
    // Dated an hour back: a rewrite would date it now.
    const auto anHourAgo = std::filesystem::last_write_time(defaults.file()) - std::chrono::hours(1);
    std::filesystem::last_write_time(defaults.file(), anHourAgo);
    // With the file dated an hour back, an unchanged time afterwards proves the check read the
    // same version without rewriting the file.
    EXPECT_FALSE(launch("1.0"));
    EXPECT_EQ(std::filesystem::last_write_time(defaults.file()), anHourAgo)
        << "the same version is not written again";

    // A different version opens the window and replaces the recorded 1.0 with 1.1.
    EXPECT_TRUE(launch("1.1")) << "changed version";
    EXPECT_EQ(recorded(), "1.1");
    EXPECT_EQ(presenter->window()->windowTitle(), "What's New in Postlark");
    EXPECT_FALSE(presenter->window()->testAttribute(Qt::WA_QuitOnClose)) << "never keeps the program running";
    presenter->window()->close();
    // Once the window is closed, launching again with 1.1 must not reopen it, because 1.1 is now
    // recorded.
    EXPECT_FALSE(launch("1.1"));
}

TEST_F(LaunchCheck, WithoutAVersionNothingIsRecordedOrBuilt) {
    EXPECT_FALSE(launch(std::nullopt));
    // The factory was never called, so no presenter exists.
    EXPECT_EQ(presenter, nullptr);
    EXPECT_FALSE(recorded());
}

TEST_F(LaunchCheck, ARecordedValueThatIsNotTextCountsAsNone) {
    // An integer under the key is read as no recorded version, so 1.0 behaves like a first launch:
    // nothing is shown and 1.0 is written over it.
    defaults.setInteger("TamberChangelog.LastSeenVersion", 3);
    EXPECT_FALSE(launch("1.0"));
    EXPECT_EQ(recorded(), "1.0");
}

TEST(PostlarkChangelogTest, TheFeedIsOnTheUpdateServerAndTheBuildHasAVersion) {
    EXPECT_EQ(PostlarkChangelog::feedURL().path(), "/postlark/changelog.json");
    EXPECT_EQ(PostlarkChangelog::feedURL().scheme(), "https");
    EXPECT_TRUE(PostlarkChangelog::buildVersion().has_value());
    // Comparing addresses checks that presenter() hands back one shared object rather than a new
    // one per call.
    EXPECT_EQ(&PostlarkChangelog::presenter(), &PostlarkChangelog::presenter());
}

} // namespace
} // namespace postlark

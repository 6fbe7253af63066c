// PostlarkAppTest.cpp - start-up: what the constructor queues, the first window, the store failure, quitting.
#include "app/PostlarkApp.hpp"

#include "app/AppMenus.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/AppPaths.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PostlarkChangelog.hpp"
#include "shell/UserDefaultsKeyValueStore.hpp"
#include "support/FakeDesktopServices.hpp"
#include "support/FreePort.hpp"
#include "support/TamberTestSupport.hpp"
#include "support/TemporaryDirectory.hpp"
#include "window/MainWindow.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "TamberChangelog/ChangelogWindowPresenter.hpp"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace postlark {
namespace {

using testing::inlinePool;
using testing::processEventsUntil;

// Checks PostlarkApp start-up and shutdown against fake desktop services and a temporary folder
// that stands in for the XDG folders. makeApp builds the app from an Environment whose two launch
// tasks count their runs. The first task loads the catalogue and the second runs the What's New
// check plus an optional extra step. Alerts the app raises are collected in `alerts`. Tests open
// windows, trigger menu items and close windows. They then read the view model, the store folder,
// the logs and the preferences file. The destructor drops the app first and then runs the event
// loop briefly.
class AppStart : public ::testing::Test, protected testing::FakeDesktopServices {
protected:
    // Points the XDG folders at the temporary folder, so AppPaths and the store resolve under it.
    AppStart() { folders.pointXDGFoldersHere(); }
    ~AppStart() override {
        // The app must go before the temporary folder is removed.
        app.reset();
        // Work queued by the windows and the view model ends before the folders go.
        QDeadlineTimer deadline(30);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    PostlarkApp& makeApp() {
        // The first launch task counts catalogue loads. The second counts What's New checks and
        // then runs whatsNewCheck when a test has set one.
        app = std::make_unique<PostlarkApp>(PostlarkApp::Environment{
            defaults,
            desktopServices(),
            false,
            std::nullopt,
            {},
            std::nullopt,
            {[this] { ++catalogueLoads; },
             [this] {
                 ++whatsNewChecks;
                 if (whatsNewCheck)
                     whatsNewCheck();
             }},
            &catalog,
            {},
            {},
            [this](const QString& message) { alerts.push_back(message); },
            {},
        });
        return *app;
    }

    /// Where the store belongs under the temporary data folder.
    static std::filesystem::path storeFolder() { return AppPaths::storeRoot(); }

    testing::TemporaryDirectory folders;
    UserDefaults defaults{folders.path() / "defaults.json"};
    tamber::AppsCatalog catalog{{inlinePool(), {}}};
    int catalogueLoads = 0;
    int whatsNewChecks = 0;
    /// What the What's New launch task does besides counting.
    std::function<void()> whatsNewCheck;
    std::vector<QString> alerts;
    std::unique_ptr<PostlarkApp> app;
};

TEST_F(AppStart, TheConstructorQueuesTheLaunchWorkAndBuildsNothing) {
    // The constructor checks the notification service once right away. The two launch tasks run
    // only on the first event-loop pass, and no view model or store folder exists until a window
    // is opened.
    makeApp();
    EXPECT_EQ(notifier.serviceChecks(), 1);
    EXPECT_EQ(catalogueLoads, 0) << "queued, not run";
    EXPECT_EQ(whatsNewChecks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(catalogueLoads, 1);
    EXPECT_EQ(whatsNewChecks, 1);
    EXPECT_FALSE(app->hasViewModel());
    EXPECT_FALSE(std::filesystem::exists(storeFolder())) << "no store folder before a window asks";
}

TEST_F(AppStart, OnlyAFailedNotificationCheckLogsALineToStandardError) {
    struct Row {
        const char* name;
        std::optional<std::string> error;
        std::string line;
    };
    // With no service error nothing about notification permission reaches stderr. With an error
    // the full "[Postlark] ..." line appears, ending in a newline.
    const Row rows[] = {
        {"service", std::nullopt, ""},
        {"error", "The name org.freedesktop.Notifications was not provided by any .service files",
         "[Postlark] Notification permission error: The name org.freedesktop.Notifications was not provided "
         "by any .service files\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notifier.serviceError = row.error;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        makeApp();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "log lines never go to standard output";
        if (row.line.empty())
            EXPECT_EQ(errors.find("Notification permission"), std::string::npos) << errors;
        else
            EXPECT_NE(errors.find(row.line), std::string::npos) << errors;
        // Drops the app between rows so the next row's makeApp starts from scratch.
        app.reset();
    }
}

TEST_F(AppStart, TheFirstWindowBuildsTheDefaultConfigurationAndTheStore) {
    makeApp();
    MainWindow* window = app->openMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(app->hasViewModel());
    const ServerConfiguration& configuration = app->viewModel()->configuration();
    EXPECT_EQ(configuration.bindAddress, "127.0.0.1");
    EXPECT_EQ(configuration.port, 1025);
    EXPECT_FALSE(configuration.apiEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(storeFolder()));
    ASSERT_NE(app->menus(), nullptr);
    EXPECT_FALSE(app->menus()->action(AppMenus::Item::checkForUpdates)->isEnabled())
        << "the package manager brings updates";
    EXPECT_EQ(window->menuBar()->actions().size(), 5);
}

TEST_F(AppStart, EveryWindowCarriesTheApplicationIcon) {
    // Clears the application icon first, so a non-empty icon below must have been set by the app.
    QApplication::setWindowIcon(QIcon());
    makeApp();
    MainWindow* window = app->openMainWindow();
    ASSERT_NE(window, nullptr);
    // Any window made later (settings, browser, previews) takes the same icon; the desktop reads it
    // from the window (_NET_WM_ICON on X11).
    QWidget later(nullptr, Qt::Window);
    for (const QWidget* each : {static_cast<const QWidget*>(window), static_cast<const QWidget*>(&later)}) {
        const QIcon icon = each->windowIcon();
        EXPECT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(48, 48).toImage();
        ASSERT_FALSE(image.isNull());
        // Checks that the centre pixel of the 48×48 rendering is not fully transparent.
        EXPECT_GT(qAlpha(image.pixel(24, 24)), 0) << "the drawing, not an empty image";
    }
}

TEST_F(AppStart, AStoreThatCannotBeCreatedIsReportedAndOpensNoWindow) {
    // A file where the folder that holds the store belongs.
    std::filesystem::remove_all(storeFolder().parent_path());
    // Replaces the store's parent folder with a plain file, so creating the store fails.
    std::ofstream(storeFolder().parent_path()) << "not a folder";
    makeApp();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app->openMainWindow(), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Postlark] Unable to initialize InboxBackend: "), std::string::npos) << log;
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].startsWith("Unable to initialize InboxBackend: ")) << alerts[0].toStdString();
    // The cause in plain words: the place and what is wrong with it, nothing twice.
    EXPECT_TRUE(alerts[0].endsWith(": Not a directory")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(QString::fromStdString(storeFolder().parent_path().string())));
    EXPECT_FALSE(alerts[0].contains(QStringLiteral("filesystem error"))) << alerts[0].toStdString();
    EXPECT_TRUE(app->mainWindows().empty());
    // A second attempt opens no window and raises no new alert.
    EXPECT_EQ(app->openMainWindow(), nullptr);
    EXPECT_EQ(alerts.size(), 1u) << "built once";
}

TEST_F(AppStart, NewWindowsShareTheStateAndClosingTheLastStopsTheListeners) {
    // A free port keeps the SMTP listener from clashing with anything else running.
    defaults.setInteger("Postlark.Port", testing::freePort());
    makeApp();
    MainWindow* first = app->openMainWindow();
    ASSERT_NE(first, nullptr);
    InboxViewModel& model = *app->viewModel();
    ASSERT_TRUE(processEventsUntil([&] { return model.isServerRunning(); }));

    // The New Window item adds a second window sharing the same view model and gets its own five
    // menus.
    app->menus()->action(AppMenus::Item::newWindow)->trigger();
    ASSERT_EQ(app->mainWindows().size(), 2u);
    MainWindow* second = app->mainWindows()[1];
    EXPECT_EQ(second->menuBar()->actions().size(), 5);

    first->close();
    ASSERT_TRUE(processEventsUntil([&] { return app->mainWindows().size() == 1; }));
    // One more event pass lets any stop caused by the first close take effect before the server
    // state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.isServerRunning()) << "another main window is open";

    second->close();
    EXPECT_TRUE(processEventsUntil([&] { return app->mainWindows().empty() && !model.isServerRunning(); }))
        << app->mainWindows().size() << model.isServerRunning();
}

TEST_F(AppStart, AStartWithTheSamePreferencesLeavesTheirFileAsItIs) {
    defaults.setInteger("Postlark.Port", testing::freePort());
    // The What's New check as the program runs it, on these preferences: it records the version.
    UserDefaultsKeyValueStore store(defaults);
    std::unique_ptr<tamber::ChangelogWindowPresenter> presenter;
    // Runs the real What's New check on these preferences with version "1.0". The presenter is
    // made only when the check asks for it.
    whatsNewCheck = [&] {
        PostlarkChangelog::showWhatsNewIfUpdated(
            QStringLiteral("1.0"), store, [&]() -> tamber::ChangelogWindowPresenter& {
                if (!presenter)
                    presenter = std::make_unique<tamber::ChangelogWindowPresenter>(
                        "Postlark", QUrl(QStringLiteral("http://127.0.0.1:9/")), inlinePool());
                return *presenter;
            });
    };
    const std::filesystem::path file = folders.path() / "defaults.json";
    // A rewrite replaces the file by a new one: another inode and another time.
    const auto identity = [&file] {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return std::tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    std::optional<std::tuple<ino_t, time_t, long>> afterFirst;
    // Starts the app twice on the same preferences. The first start records the file's inode and
    // modification time, and the second start must leave both unchanged.
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        defaults.reload(); // what a new process reads
        makeApp();
        ASSERT_NE(app->openMainWindow(), nullptr);
        InboxViewModel& model = *app->viewModel();
        ASSERT_TRUE(processEventsUntil([&] { return model.isServerRunning(); }));
        // The rest of the start-up work: the first refresh, the windows' first layouts.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app.reset();
        QCoreApplication::processEvents();
        // Each start runs the What's New task once, so the counter is reset for the next start.
        ASSERT_EQ(whatsNewChecks, 1);
        whatsNewChecks = 0;
        if (afterFirst)
            EXPECT_EQ(identity(), *afterFirst);
        afterFirst = identity();
    }
    // The first start recorded "1.0" as the last seen version, so the second found nothing new and
    // did not write the file.
    EXPECT_EQ(defaults.string("TamberChangelog.LastSeenVersion"), "1.0");
}

} // namespace
} // namespace postlark

// app_startup_bench.cpp - the application object over a large store: construction to the first painted
// window while the feed hosts stall, what the columns show until the list is there (their loading
// indicators, or a false first-run card and "No messages yet"), and the menus' state refresh with
// every message selected.
//
// Usage: app_startup_bench [--root ROOT] [N]   (default N: 100000)
// Without --root a store of N generated messages in one mailbox is built under $TMPDIR first and
// removed afterwards.
// Offscreen by default; build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"
#include "TimedApplication.hpp"

#include "app/AppMenus.hpp"
#include "app/PostlarkApp.hpp"
#include "desktop/DBusNotifier.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListScope.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/UserDefaultsKeyValueStore.hpp"
#include "store/EmailStorage.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeLauncherBadge.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"
#include "support/LocalHTTPServer.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "window/DetailColumn.hpp"
#include "window/EmptyState.hpp"
#include "window/MainWindow.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListView.hpp"
#include "window/OnboardingCard.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "TamberChangelog/ChangelogWindowPresenter.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace postlark;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;
using postlark::bench::runUntil;

/// Runs a job on a thread of its own, as the shared pool would, so a stalled feed blocks only it.
tamber::PoolRunner detachedPool() {
    return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::size_t count = 100000;
    fs::path root;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc)
            root = argv[++i];
        else
            count = std::strtoull(argument.c_str(), nullptr, 10);
    }
    std::string scratch = (fs::temp_directory_path() / "postlark-startup-bench-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    if (root.empty()) {
        root = fs::path(scratch) / "store";
        EmailStorage storage(root);
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            bench::BenchMessage message = bench::generateMessage(i);
            // One mailbox, so Select All takes every stored message.
            storage.store(message.raw, message.envelopeFrom, message.recipients, "bench");
        }
        std::printf("built a store of %zu messages in %.1f s\n", count, millisecondsSince(start) / 1000);
    }

    // Both feed hosts accept the connection and never answer.
    LocalHTTPServer stalled([](const auto&) { return LocalHTTPServer::Reply::silent(); });
    const QUrl stalledFeed(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(stalled.port()));

    QApplication application(argc, argv);
    UserDefaults defaults(fs::path(scratch) / "defaults.json");
    defaults.setBoolean("Postlark.AutoStart", false);
    // An update since the last launch: the What's New window opens and downloads too.
    defaults.setString("TamberChangelog.LastSeenVersion", "0.9");
    UserDefaultsKeyValueStore store(defaults);
    tamber::AppsCatalog catalog({detachedPool(), {}});
    tamber::ChangelogWindowPresenter presenter(QStringLiteral("Postlark"), stalledFeed, detachedPool());
    DBusNotifier notifier;
    testing::FakeLauncherBadge badge;
    testing::FakeSoundPlayer sound;
    testing::FakeClipboard clipboard;
    testing::FakeWorkspace workspace;
    testing::FakeSavePanel savePanel;

    const auto start = Clock::now();
    PostlarkApp app(PostlarkApp::Environment{
        defaults,
        DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel},
        false,
        root,
        {},
        std::nullopt,
        {[&] { catalog.loadIfNeeded(stalledFeed); }, [&] { presenter.showIfUpdated("1.0", store); }},
        &catalog,
        {},
        {},
        [](const QString& message) { std::fprintf(stderr, "%s\n", message.toStdString().c_str()); },
        {},
    });
    const double constructed = millisecondsSince(start);
    MainWindow* window = app.openMainWindow();
    if (!window)
        return 1;
    bench::PaintCounter watcher;
    window->installEventFilter(&watcher);
    // What the columns show before the list: a loading indicator, or a false "nothing here".
    auto* listColumn = static_cast<MessageListColumn*>(window->listColumn());
    std::vector<std::pair<const char*, QWidget*>> meanwhile = {
        {"list column's \"Loading...\"", listColumn->loadingIndicator()},
        {"detail column's \"Loading...\"", window->detailColumn()->loadingIndicator()},
        {"first-run card", window->onboardingCard()},
        {"\"No messages yet\"", listColumn->emptyState()},
    };
    // The rows are painted in the list's viewport, which paints without its window.
    bench::PaintCounter rowsWatcher;
    listColumn->listView()->viewport()->installEventFilter(&rowsWatcher);
    std::vector<std::unique_ptr<bench::PaintCounter>> meanwhileWatchers;
    for (const auto& [name, widget] : meanwhile) {
        meanwhileWatchers.push_back(std::make_unique<bench::PaintCounter>());
        widget->installEventFilter(meanwhileWatchers.back().get());
    }
    runUntil([&] { return watcher.paints > 0; });
    const double firstPaint = millisecondsSince(start);
    InboxViewModel& model = *app.viewModel();
    std::vector<double> firstPainted(meanwhile.size(), -1);
    runUntil([&] {
        for (std::size_t i = 0; i < meanwhile.size(); ++i)
            if (firstPainted[i] < 0 && meanwhileWatchers[i]->paints > 0)
                firstPainted[i] = millisecondsSince(start);
        return !model.scope().currentMessages().empty() || !model.mailboxes().empty();
    });
    const double inModel = millisecondsSince(start);
    const int paintsBefore = rowsWatcher.paints;
    runUntil([&] { return rowsWatcher.paints > paintsBefore; }, 5000);
    const double listed = millisecondsSince(start);
    std::printf("application object constructed: %.1f ms\n", constructed);
    std::printf("construction to first painted window: %.1f ms (What's New open: %s)\n", firstPaint,
                presenter.window() && presenter.window()->isVisible() ? "yes" : "no");
    std::printf(
        "construction to the mailboxes listed in the view model: %.1f ms (%zu messages shown in %s)\n",
        inModel, model.scope().currentMessages().size(), model.selectedMailboxID().value_or("no mailbox").c_str());
    std::printf("construction to the list's rows painted: %.1f ms%s\n", listed,
                rowsWatcher.paints > paintsBefore ? "" : " (no paint of the rows within 5 s)");
    for (std::size_t i = 0; i < meanwhile.size(); ++i) {
        if (firstPainted[i] < 0)
            std::printf("  meanwhile: %s never painted\n", meanwhile[i].first);
        else
            std::printf("  meanwhile: %s first painted at %.1f ms\n", meanwhile[i].first, firstPainted[i]);
    }

    // Select every message of the largest mailbox, the way the list's Select All does.
    std::size_t largest = 0;
    for (std::size_t i = 0; i < model.mailboxes().size(); ++i)
        if (model.mailboxes()[i].messages.size() > model.mailboxes()[largest].messages.size())
            largest = i;
    model.setSelectedMailboxID(model.mailboxes()[largest].name);
    runUntil([] { return false; }, 200);
    auto* list = static_cast<MessageListColumn*>(window->listColumn())->listView();
    const auto selecting = Clock::now();
    list->selectAll();
    runUntil([&] { return model.selectedMessageIDs().size() == model.scope().currentMessages().size(); });
    const double selected = millisecondsSince(selecting);
    std::vector<double> refreshes;
    for (int i = 0; i < 21; ++i) {
        const auto refresh = Clock::now();
        app.menus()->refreshNow();
        refreshes.push_back(millisecondsSince(refresh));
    }
    std::sort(refreshes.begin(), refreshes.end());
    std::printf(
        "select all %zu listed messages, settled: %.1f ms; menu state refresh: median %.2f ms, max %.2f "
        "ms (Mark as Read %s)\n",
        model.selectedMessageIDs().size(), selected, refreshes[refreshes.size() / 2], refreshes.back(),
        app.menus()->action(AppMenus::Item::markAsRead)->isEnabled() ? "on" : "off");

    std::error_code error;
    fs::remove_all(scratch, error);
    // The stalled downloads still hold their threads: end without waiting for them.
    std::fflush(stdout);
    std::_Exit(0);
}

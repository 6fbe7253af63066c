// refresh_bench.cpp - the window's Refresh over a large store: from the press of the toolbar's button to
// the message list repainted with what changed on disk, the longest main-thread step meanwhile, and the
// store's own part (the reconcile, and a whole reload for comparison).
//
// Usage: refresh_bench [--root ROOT] [--runs R] [N]   (default N: 100000, R: 5)
// Without --root a store of N generated messages is built under $TMPDIR first and removed afterwards;
// with --root an existing store (for example one kept by `store_bench --keep`) is used and left as it
// was (what a run adds it removes, what it takes away it puts back).
// Offscreen by default; build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "inbox/ListScope.hpp"
#include "store/EmailStorage.hpp"
#include "window/MainWindow.hpp"
#include "window/MainWindowToolbar.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListView.hpp"

#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace postlark;
using bench::Clock;
using bench::millisecondsOf;
using bench::millisecondsSince;
using bench::runUntil;

struct Figures {
    std::vector<double> totals;
    std::vector<double> longestSteps;
    void report(const char* what) {
        std::sort(totals.begin(), totals.end());
        std::sort(longestSteps.begin(), longestSteps.end());
        std::printf("%s: press to repainted list median %.0f ms (min %.0f, max %.0f); longest main-thread "
                    "step median %.1f ms, max %.1f ms\n",
                    what, totals[totals.size() / 2], totals.front(), totals.back(),
                    longestSteps[longestSteps.size() / 2], longestSteps.back());
    }
};

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.0f ms (min %.0f, max %.0f)\n", what, times[times.size() / 2], times.front(),
                times.back());
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::size_t count = 100000;
    int runs = 5;
    fs::path root;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            count = std::strtoull(argument.c_str(), nullptr, 10);
    }
    bench::BenchFolders folders;
    if (root.empty()) {
        root = folders.store();
        bench::buildStore(root, count);
    }

    bench::TimedApplication application(argc, argv);
    bench::BenchViewModel inbox(folders.path(), root);
    InboxViewModel& model = inbox.model;
    const auto loading = Clock::now();
    inbox.waitForStartUpLoad();
    std::size_t loaded = 0;
    for (const Mailbox& mailbox : model.mailboxes())
        loaded += mailbox.messages.size();
    std::printf("start-up load: %zu messages in %zu mailboxes, %.0f ms\n", loaded, model.mailboxes().size(),
                millisecondsSince(loading));

    MainWindow window(model, MainWindow::Services{inbox.clipboard, inbox.defaults, {}, nullptr, {}});
    window.resize(1280, 800);
    window.show();
    auto* list = static_cast<MessageListColumn*>(window.listColumn())->listView();
    bench::PaintCounter listPaints;
    list->viewport()->installEventFilter(&listPaints);
    runUntil([&] { return listPaints.paints > 0; });
    // The start-up's work on the pool (the search texts) ends before anything is timed.
    runUntil([] { return false; }, 3000);
    QToolButton* refreshButton = window.toolbar()->refreshButton();
    EmailStorage& storage = model.backend().storage();

    // Presses Refresh once `change` has been made on disk; times it until `shows` holds for the model
    // and the list has painted since.
    auto pressRefresh = [&](Figures& figures, const std::function<bool()>& shows) {
        const int paintsBefore = listPaints.paints;
        application.longestStep = 0;
        // While timed, a step over the window's budget is named, so a figure over it says where the
        // time went.
        application.reportStepsOver = 50;
        const auto pressed = Clock::now();
        refreshButton->click();
        bool seen = false;
        int paintsWhenSeen = 0;
        runUntil([&] {
            if (!seen && shows()) {
                seen = true;
                paintsWhenSeen = listPaints.paints;
                list->viewport()->update();
            }
            return seen && listPaints.paints > std::max(paintsWhenSeen, paintsBefore);
        });
        figures.totals.push_back(millisecondsSince(pressed));
        figures.longestSteps.push_back(application.longestStep);
        application.reportStepsOver = 0;
        // Whatever the refresh left running settles before the next run.
        runUntil([] { return false; }, 500);
    };

    const fs::path aside = folders.path() / "aside";
    fs::create_directories(aside);
    const std::string copiedFolder = "refresh-bench-copied";
    Figures unchanged;
    Figures changed;
    std::vector<double> reconcileUnchanged;
    std::vector<double> reconcileChanged;
    std::vector<double> wholeReload;
    std::vector<double> viewModelRefresh;
    for (int run = 0; run < runs; ++run) {
        // Nothing changed on disk: the list shows what it showed.
        {
            const std::vector<MessagePtr> shown = model.scope().currentMessages();
            bool refreshed = false;
            auto task = [&]() -> QCoro::Task<> {
                co_await model.reloadFromDisk();
                refreshed = true;
            };
            application.longestStep = 0;
            application.reportStepsOver = 50;
            const auto start = Clock::now();
            auto running = task();
            runUntil([&] { return refreshed; });
            unchanged.totals.push_back(millisecondsSince(start));
            unchanged.longestSteps.push_back(application.longestStep);
            application.reportStepsOver = 0;
            if (model.scope().currentMessages() != shown)
                std::printf("warning: an unchanged refresh changed the list\n");
        }
        reconcileUnchanged.push_back(millisecondsOf([&] { storage.reconcileIndex(); }));
        viewModelRefresh.push_back(millisecondsOf([&] { QCoro::waitFor(model.refresh()); }));

        // Another program at work: a mailbox copied in, the newest message of the shown one removed.
        const MessagePtr newest = model.scope().currentMessages().front();
        const fs::path newestDirectory = storage.rawPath(*newest).parent_path();
        const fs::path newestAside = aside / newestDirectory.filename();
        const MessagePtr copied =
            EmailStorage(root).store(bench::generateMessage(count + run).raw, "", {}, copiedFolder);
        fs::rename(newestDirectory, newestAside);
        pressRefresh(changed, [&] {
            return !model.scope().currentMessages().empty() && model.scope().currentMessages().front()->id != newest->id &&
                   std::any_of(model.mailboxes().begin(), model.mailboxes().end(),
                               [&](const Mailbox& mailbox) { return mailbox.name == copiedFolder; });
        });
        // Put back as it was, and read again, for the store's own figures.
        fs::rename(newestAside, newestDirectory);
        fs::remove_all(root / copiedFolder);
        reconcileChanged.push_back(millisecondsOf([&] { storage.reconcileIndex(); }));
        wholeReload.push_back(millisecondsOf([&] { storage.reloadIndex(); }));
        QCoro::waitFor(model.refresh());
        runUntil([] { return false; }, 500);
    }
    unchanged.report("Refresh, nothing changed on disk (to the refresh's end)");
    changed.report("Refresh, a mailbox copied in and the shown newest message removed");
    report("store reconcile, nothing changed", reconcileUnchanged);
    report("store reconcile, a mailbox and a message changed", reconcileChanged);
    report("store whole reload (for comparison)", wholeReload);
    report("view model refresh alone, nothing changed", viewModelRefresh);
    std::fflush(stdout);
    return 0;
}

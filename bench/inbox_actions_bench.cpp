// inbox_actions_bench.cpp - the view model's deletion, Trash, restore, export and copy on a large store.
//
// Usage: inbox_actions_bench [N]   (default 100000 messages; fresh store under $TMPDIR, removed after).
// With N messages: delete N/10 of the inbox, restore N/100 from the Trash, then empty the Trash, which
// then holds N/2 (at N = 100,000: 10,000, 1,000 and 50,000). Each action runs on a selection in the
// mailbox the list shows, as from the window.
// Prints per action the total time, how often `mailboxes` changed (one per refresh once loading is
// present), the longest gap between two ticks of a 1 ms main-loop timer (the longest stall) and the
// main thread's CPU time within that gap (on a loaded machine a gap can also be time not scheduled),
// and the largest main-thread CPU time within any gap.
// The copy goes to the desktop's clipboard: offscreen unless QT_QPA_PLATFORM says otherwise (under
// `xvfb-run` with QT_QPA_PLATFORM=xcb, the X11 clipboard).
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchTiming.hpp"

#include "desktop/DesktopClipboard.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageOperations.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"
#include "support/FakeLauncherBadge.hpp"
#include "support/FakeNotifier.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace postlark;
using postlark::bench::threadCPUMilliseconds;

/// Runs the loop until `done`, ticking a 1 ms timer (the loop sleeps between events, so an idle main
/// thread takes no core); prints the time and the longest tick gap.
void measure(const std::string& name, InboxViewModel& model, const std::function<void()>& start,
             const std::function<bool()>& done) {
    int changes = 0;
    auto connection = QObject::connect(&model, &InboxViewModel::mailboxesChanged, [&] { ++changes; });
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    double cpuAtTick = threadCPUMilliseconds();
    qint64 longest = 0;
    double cpuInLongest = 0;
    double longestCPU = 0;
    auto tick = [&] {
        const qint64 gap = sinceTick.restart();
        const double cpu = threadCPUMilliseconds() - cpuAtTick;
        cpuAtTick += cpu;
        if (gap > longest) {
            longest = gap;
            cpuInLongest = cpu;
        }
        longestCPU = std::max(longestCPU, cpu);
    };
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    total.start();
    sinceTick.start();
    ticker.start();
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick();
    ticker.stop();
    QObject::disconnect(connection);
    std::printf("%-34s total %8.3f s   mailboxes changes %d   longest main-thread stall %lld ms (%.0f ms CPU)"
                "   most main-thread CPU in one stall %.0f ms   status: %s\n",
                name.c_str(), static_cast<double>(total.nsecsElapsed()) / 1e9, changes,
                static_cast<long long>(longest), cpuInLongest, longestCPU,
                model.statusMessage().value_or("").c_str());
    std::fflush(stdout);
}

QCoro::Task<> runAndFlag(std::function<QCoro::Task<>()> action, bool* finished) {
    co_await action();
    *finished = true;
}

void measureTask(const std::string& name, InboxViewModel& model,
                 const std::function<QCoro::Task<>()>& action) {
    bool finished = false;
    std::optional<QCoro::Task<>> task;
    measure(
        name, model, [&] { task.emplace(runAndFlag(action, &finished)); }, [&] { return finished; });
}

std::string withThousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

/// Shows `folder` in the list and selects its first `count` messages, as a user would before an action
/// on them; answers the selection in list order.
std::vector<MessagePtr> select(InboxViewModel& model, const std::string& folder, std::size_t count) {
    model.setSelectedMailboxID(folder);
    const std::vector<MessagePtr>& shown = model.currentMessages();
    std::set<UUID> ids;
    for (std::size_t i = 0; i < std::min(count, shown.size()); ++i)
        ids.insert(shown[i]->id);
    model.setSelectedMessageID(shown.empty() ? std::nullopt : std::optional<UUID>(shown.front()->id));
    model.setSelectedMessageIDs(std::move(ids));
    return model.selectedMessages();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::size_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const fs::path folder = fs::temp_directory_path() / ("inbox-actions-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);

    ServerConfiguration configuration;
    configuration.autoStart = false;
    auto backend = std::make_unique<InboxBackend>(configuration, folder / "store");
    EmailStorage& storage = backend->storage();

    // N messages, the Trash holding N/2 once the deletion and the restore have run; one 10 MB HTML body
    // and one 50 MB source.
    const std::size_t deleting = total / 10;
    const std::size_t restoring = total / 100;
    const std::size_t trashed = total / 2 - deleting + restoring;
    QElapsedTimer setup;
    setup.start();
    const std::string raw = "From: a@example.com\r\nTo: b@example.com\r\nSubject: Weekly report\r\n"
                            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
    for (std::size_t i = 0; i < total; ++i) {
        MessagePtr stored = storage.store(raw, "a@example.com", {"b@example.com"}, "inbox");
        if (i < trashed)
            storage.moveToTrash(*stored);
    }
    std::string html = "Content-Type: text/html\r\nSubject: big html\r\n\r\n<p>";
    html.append(10 * 1024 * 1024, 'x');
    MessagePtr bigHTML = storage.store(html + "</p>\r\n", "", {}, "big");
    std::string source = "Subject: big source\r\n\r\n";
    while (source.size() < 50 * 1024 * 1024)
        source += std::string(998, '\xE9') + "\r\n"; // 8-bit text, decoded lossily
    MessagePtr bigSource = storage.store(source, "", {}, "big");
    std::printf("setup: %zu messages in %.1f s\n", total + 2, static_cast<double>(setup.elapsed()) / 1000.0);

    UserDefaults defaults(folder / "defaults.json");
    testing::FakeNotifier notifier;
    testing::FakeLauncherBadge badge;
    testing::FakeSoundPlayer sound;
    DesktopClipboard clipboard;
    testing::FakeWorkspace workspace;
    testing::FakeSavePanel savePanel;
    savePanel.answer = folder / "export.html";
    InboxViewModel model(std::move(backend), defaults,
                         DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, false);
    model.setMailboxes(storage.mailboxes());
    // The start-up sequence's refresh runs first, so the actions below are measured on their own.
    measureTask("start-up refresh", model, [&] { return model.refresh(); });
    // A refresh the opened message's read flag asks for may follow; let it pass.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();

    std::vector<MessagePtr> selection = select(model, "inbox", deleting);
    measureTask("delete " + withThousands(deleting) + " of " + withThousands(total), model,
                [&] { return model.operations().performDeletion(std::move(selection)); });
    selection = select(model, std::string(trashFolderName), restoring);
    measureTask("restore " + withThousands(restoring), model,
                [&] { return model.operations().restoreMessages(std::move(selection)); });
    std::size_t inTrash = 0;
    for (const Mailbox& mailbox : model.mailboxes())
        if (mailbox.isTrash())
            inTrash = mailbox.messages.size();
    measureTask("empty a Trash of " + withThousands(inTrash), model,
                [&] { return model.operations().emptyTrash(); });

    model.setStatusMessage(std::nullopt);
    measure(
        "export a 10 MB HTML body", model,
        [&] { model.operations().exportMessage(bigHTML, MessageExportFormat::html); },
        [&] { return model.statusMessage().has_value(); });
    measure(
        "copy a 50 MB source", model, [&] { model.operations().copyMessageSource(bigSource); },
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data != nullptr && data->hasText();
        });

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}

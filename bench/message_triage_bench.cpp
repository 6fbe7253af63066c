// message_triage_bench.cpp - triage in the message list column, offscreen: header bar, row menu, Delete,
// Empty Trash.
//
// Usage: message_triage_bench [listed] [deleted] [trashed]   (defaults 100000, 1000, 9000).
// The header-bar rebuild and the row-menu build run over `listed` in-memory messages, all selected.
// Delete and Empty Trash run on a fresh store under $TMPDIR holding `deleted` messages in "inbox" and
// `trashed` in the Trash (the Trash then empties the deleted ones too): each prints its total time and the
// frames the column painted meanwhile (a 16 ms timer repaints it; the longest frame interval is the longest
// stall the user sees). Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"

#include "inbox/MessageOperations.hpp"
#include "store/EmailStorage.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/HeaderBar.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"
#include "window/MessageRowMenu.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace postlark;
using bench::millisecondsOf;

namespace {

std::vector<MessagePtr> makeMessages(const std::string& folder, int count) {
    std::vector<MessagePtr> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<EmailMessage>();
        m->id = UUID::random();
        m->folder = folder;
        m->receivedAt = Date{800'000'000.0 - i * 60.0};
        m->headers = {{"From", "Sender " + std::to_string(i % 97) + " <sender@example.com>"}};
        m->subject = "Order " + std::to_string(i);
        m->bodyPreview = "Thank you for your order.";
        m->isRead = i % 3 != 0;
        list.push_back(std::move(m));
    }
    return list;
}

/// Starts `action`, repaints the column every 16 ms until `done`, prints the total and the frames.
void measureWithFrames(const char* name, InboxViewModel& model, QWidget& column,
                       const std::function<void()>& action, const std::function<bool()>& done) {
    std::vector<double> intervals;
    QElapsedTimer sinceFrame;
    QTimer frames;
    frames.setInterval(16);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        intervals.push_back(double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.restart();
        column.repaint();
    });
    QElapsedTimer total;
    total.start();
    sinceFrame.start();
    frames.start();
    action();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    frames.stop();
    std::sort(intervals.begin(), intervals.end());
    const double median = intervals.empty() ? 0 : intervals[intervals.size() / 2];
    const double longest = intervals.empty() ? 0 : intervals.back();
    std::printf("%s: total %.1f ms; %zu frames, median interval %.1f ms, longest %.1f ms; status: %s\n", name,
                totalMs, intervals.size(), median, longest, model.statusMessage().value_or("").c_str());
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int listed = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int deleted = argc > 2 ? std::atoi(argv[2]) : 1'000;
    const int trashed = argc > 3 ? std::atoi(argv[3]) : 9'000;
    bench::BenchFolders folders;
    bench::BenchViewModel fixture(folders.path(), folders.store());
    InboxViewModel& vm = fixture.model;
    fixture.waitForStartUpLoad();

    // In memory: every listed message selected.
    std::vector<MessagePtr> big = makeMessages("Big", listed);
    vm.setMailboxes({Mailbox{"Big", big}});
    vm.setSelectedMailboxID("Big");
    QWidget window;
    DarkWindowAppearance::applyTo(&window);
    auto* column = new MessageListColumn(vm, fixture.clipboard, &window);
    column->resize(400, 900);
    window.resize(400, 900);
    window.show();
    QCoreApplication::processEvents();
    std::set<UUID> all;
    for (const MessagePtr& message : big)
        all.insert(message->id);
    vm.setSelectedMessageIDs(all);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    HeaderBar& bar = *column->headerBar();
    std::vector<double> rebuilds;
    for (int i = 0; i < 20; ++i)
        rebuilds.push_back(millisecondsOf([&] { bar.rebuildNow(); }));
    std::sort(rebuilds.begin(), rebuilds.end());
    std::vector<double> menus;
    std::size_t targets = 0;
    for (int i = 0; i < 20; ++i)
        menus.push_back(millisecondsOf([&] {
            MessageRowMenu menu(vm, fixture.clipboard, big[std::size_t(i)], column->listModel()->messages(),
                                column);
            targets = menu.targets().size();
        }));
    std::sort(menus.begin(), menus.end());
    std::printf("listed and selected: %d\n", listed);
    std::printf("header-bar rebuild: median %.2f ms, max %.2f ms\n", rebuilds[rebuilds.size() / 2],
                rebuilds.back());
    std::printf("row-menu build (%zu targets): median %.2f ms, max %.2f ms\n", targets,
                menus[menus.size() / 2], menus.back());

    // On disk: Delete of the selected inbox messages, then Empty Trash.
    EmailStorage& storage = vm.backend().storage();
    const std::string raw = "From: a@example.com\r\nTo: b@example.com\r\nSubject: Weekly report\r\n"
                            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
    QElapsedTimer setup;
    setup.start();
    for (int i = 0; i < deleted + trashed; ++i) {
        MessagePtr stored = storage.store(raw, "a@example.com", {"b@example.com"}, "inbox");
        if (i >= deleted)
            storage.moveToTrash(*stored);
    }
    QCoro::waitFor(vm.refresh());
    vm.setSelectedMailboxID("inbox");
    QCoreApplication::processEvents();
    std::set<UUID> inbox;
    for (const MessagePtr& message : vm.currentMessages())
        inbox.insert(message->id);
    vm.setSelectedMessageIDs(inbox);
    QCoreApplication::processEvents();
    std::printf("stored %d + %d messages in %.1f s\n", deleted, trashed, double(setup.elapsed()) / 1000.0);

    vm.setStatusMessage(std::nullopt);
    measureWithFrames(
        "Delete of the selected inbox messages", vm, *column, [&] { column->deleteSelectedMessages(); },
        [&] { return vm.statusMessage().has_value(); });
    vm.setSelectedMailboxID(".Trash");
    QCoreApplication::processEvents();
    vm.setStatusMessage(std::nullopt);
    measureWithFrames(
        "Empty Trash", vm, *column, [&] { vm.operations().emptyTrash(); },
        [&] { return vm.statusMessage().has_value(); });
    return 0;
}

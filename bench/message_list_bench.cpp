// message_list_bench.cpp - the message list column at 100,000 messages, offscreen: switch, frames, search, select all.
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/UserDefaults.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeLauncherBadge.hpp"
#include "support/FakeNotifier.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"
#include "support/TemporaryDirectory.hpp"
#include "window/ColumnSearchField.hpp"
#include "window/DarkWindowAppearance.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace postlark;

namespace {

constexpr int messageCount = 100'000;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::vector<MessagePtr> makeMessages(const std::string& folder, int count) {
    std::vector<MessagePtr> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<EmailMessage>();
        m->id = UUID::random();
        m->folder = folder;
        m->receivedAt = Date{800'000'000.0 - i * 60.0};
        m->envelopeFrom = "sender" + std::to_string(i % 97) + "@example.com";
        m->headers = {{"From", "Sender " + std::to_string(i % 97) + " <sender@example.com>"}};
        m->subject = "Order " + std::to_string(i) + " confirmation for customer " + std::to_string(i % 1013);
        m->bodyPreview = "Thank you for your order number " + std::to_string(i) +
                         ". Your items will ship soon; track them in your account.";
        m->isRead = i % 3 != 0;
        if (i % 5 == 0)
            m->setTags({"orders", "customer-" + std::to_string(i % 7)});
        list.push_back(std::move(m));
    }
    return list;
}

/// Runs the loop until nothing is queued, then paints the column now.
void settleAndPaint(QWidget& column) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    column.repaint();
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::TemporaryDirectory folders;
    folders.pointXDGFoldersHere();
    UserDefaults defaults(folders.path() / "defaults.json");
    testing::FakeNotifier notifier;
    testing::FakeLauncherBadge badge;
    testing::FakeSoundPlayer sound;
    testing::FakeClipboard clipboard;
    testing::FakeWorkspace workspace;
    testing::FakeSavePanel savePanel;
    ServerConfiguration configuration;
    configuration.autoStart = false;
    InboxViewModel vm(std::make_unique<InboxBackend>(configuration, folders.path() / "store"), defaults,
                      DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, false);
    QCoro::waitFor(vm.refresh());
    QCoro::waitFor(vm.refresh());

    vm.setMailboxes({Mailbox{"Small", makeMessages("Small", 20)}, Mailbox{"Big", makeMessages("Big", messageCount)}});
    vm.setSelectedMailboxID("Small");
    // Warm the view model's search texts, as a second search would find them.
    vm.setSelectedMailboxID("Big");
    vm.setSearchText("warm");
    vm.setSearchText("");
    vm.setSelectedMailboxID("Small");
    // The view model's own share of the same steps, without a list.
    const double modelSwitchMs = millisecondsOf([&] {
        vm.setSelectedMailboxID("Big");
        (void)vm.currentMessages();
    });
    const double modelSearchMs = millisecondsOf([&] {
        vm.setSearchText("7");
        (void)vm.currentMessages();
    });
    vm.setSearchText("");
    vm.setSelectedMailboxID("Small");

    const double before = residentMiB();
    QWidget window;
    DarkWindowAppearance::applyTo(&window);
    auto* column = new MessageListColumn(vm, clipboard, &window);
    column->resize(400, 900);
    window.resize(400, 900);
    window.show();
    settleAndPaint(*column);

    const double switchMs = millisecondsOf([&] {
        vm.setSelectedMailboxID("Big");
        settleAndPaint(*column);
    });
    if (column->listModel()->rowCount() != messageCount) {
        std::fprintf(stderr, "switch did not list every message\n");
        return 1;
    }
    const double afterSwitch = residentMiB();

    MessageListView& view = *column->listView();
    view.setFocus();
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i)
        frames.push_back(millisecondsOf([&] {
            QTest::keyClick(&view, Qt::Key_PageDown);
            view.viewport()->repaint();
        }));
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames)
        sum += f;

    ColumnSearchField& field = *column->searchField();
    field.setFocus();
    const double keystrokeMs = millisecondsOf([&] {
        QTest::keyClick(&field, '7');
        settleAndPaint(*column);
    });
    const int found = column->listModel()->rowCount();
    const double clearMs = millisecondsOf([&] {
        QTest::keyClick(&field, Qt::Key_Backspace);
        settleAndPaint(*column);
    });

    view.setFocus();
    const double selectAllMs = millisecondsOf([&] {
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        settleAndPaint(*column);
    });
    const std::size_t selected = vm.selectedMessageIDs().size();

    std::printf("messages: %d\n", messageCount);
    std::printf("switch to the mailbox (snapshot, reset, first paint): %.1f ms\n", switchMs);
    std::printf("page-down frames: mean %.2f ms, median %.2f ms, max %.2f ms (%zu frames)\n",
                sum / double(frames.size()), frames[frames.size() / 2], frames.back(), frames.size());
    std::printf("keystroke \"7\" to repaint (search, %d rows): %.1f ms\n", found, keystrokeMs);
    std::printf("backspace to the whole list again: %.1f ms\n", clearMs);
    std::printf("select all (%zu ids) to repaint: %.1f ms\n", selected, selectAllMs);
    std::printf("of which the view model alone: switch %.1f ms, search %.1f ms\n", modelSwitchMs, modelSearchMs);
    std::printf("resident memory added by the column with 100,000 rows: %.1f MiB\n", afterSwitch - before);
    return 0;
}

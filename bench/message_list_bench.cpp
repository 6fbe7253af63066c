// message_list_bench.cpp - the message list column at 100,000 messages, offscreen: switch, frames, search,
// select all.
#include "BenchProcess.hpp"
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "window/ColumnSearchField.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace postlark;
using bench::millisecondsOf;
using bench::residentMiB;
using bench::settleAndPaint;

namespace {

// Row count of the big mailbox; the check after the switches compares the list model's row count
// with it, so changing it changes both the fixture and that check.
constexpr int messageCount = 100'000;

// Builds `count` messages with fixed, varied content: senders cycle over 97 values, customers over
// 1013, every third message (i % 3 == 0) is unread and every fifth carries two tags. IDs come from
// UUID::random, so they differ between runs.
std::vector<MessagePtr> makeMessages(const std::string& folder, int count) {
    std::vector<MessagePtr> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<EmailMessage>();
        m->id = UUID::random();
        m->folder = folder;
        // Each index steps back 60 s, so index 0 is the newest; for example, i = 2 gives
        // 800,000,000 − 120 = 799,999,880.
        m->receivedAt = Date{800'000'000.0 - i * 60.0};
        m->envelopeFrom = "sender" + std::to_string(i % 97) + "@example.com";
        m->headers = {{"From", "Sender " + std::to_string(i % 97) + " <sender@example.com>"}};
        // The index digits in the subject and preview are what the search for "7" later matches,
        // so the number of hits grows with messageCount.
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

/// Times of one action repeated; the machine is shared, so a single run says little.
struct Timings {
    std::vector<double> runs;
    void add(double ms) { runs.push_back(ms); }
    // Sorts a copy so that `runs` keeps its order, which the report relies on when it takes
    // runs.front() as the cold first switch. With an even count it takes the upper middle value;
    // for example, 4 runs give index 2. It expects at least one run.
    double median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double minimum() const { return *std::min_element(runs.begin(), runs.end()); }
};

/// Rounds per measured action: POSTLARK_BENCH_ROUNDS, 7 by default.
int rounds() {
    // Falls back to 7 when the variable is unset, zero, negative or non-numeric, since atoi gives
    // 0 for text that is not a number. The loops below call rounds() in their conditions, so the
    // environment is read again on each test.
    const char* text = std::getenv("POSTLARK_BENCH_ROUNDS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 7;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    bench::BenchFolders folders;
    bench::BenchViewModel inbox(folders.path(), folders.store());
    InboxViewModel& vm = inbox.model;
    inbox.waitForStartUpLoad();

    vm.setMailboxes(
        {Mailbox{"Small", makeMessages("Small", 20)}, Mailbox{"Big", makeMessages("Big", messageCount)}});
    // Starting on Small makes the next selection of Big a real change, which the warm-up needs.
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
    // Clears the search and returns to Small, so the column opens on the small mailbox and the
    // first timed switch is a real change.
    vm.setSearchText("");
    vm.setSelectedMailboxID("Small");

    // Memory baseline taken before any widget exists; afterSwitch minus this is reported as the
    // column's cost.
    const double before = residentMiB();
    QWidget window;
    DarkWindowAppearance::applyTo(&window);
    auto* column = new MessageListColumn(vm, inbox.clipboard, &window);
    column->resize(400, 900);
    window.resize(400, 900);
    window.show();
    // Paints the small mailbox before timing starts, so the first paint of the window is not
    // counted in the switch.
    settleAndPaint(*column);

    // The first switch is the cold one; the later rounds go back to the small mailbox in between.
    Timings switches;
    // Round 0 goes straight from Small, left there above, to Big and is the cold run; later rounds
    // return to Small untimed first.
    for (int round = 0; round < rounds(); ++round) {
        if (round > 0) {
            vm.setSelectedMailboxID("Small");
            settleAndPaint(*column);
        }
        switches.add(millisecondsOf([&] {
            vm.setSelectedMailboxID("Big");
            settleAndPaint(*column);
        }));
    }
    // Exits with 1 before printing any figure if the switch did not list all rows.
    if (column->listModel()->rowCount() != messageCount) {
        std::fprintf(stderr, "switch did not list every message\n");
        return 1;
    }
    const double afterSwitch = residentMiB();

    MessageListView& view = *column->listView();
    view.setFocus();
    std::vector<double> frames;
    // Sixty page-downs; repaint() paints synchronously, so each time includes the paint and not
    // only the scroll.
    for (int i = 0; i < 60; ++i)
        frames.push_back(millisecondsOf([&] {
            QTest::keyClick(&view, Qt::Key_PageDown);
            view.viewport()->repaint();
        }));
    // After sorting, frames[size / 2] is the median and back() the longest frame.
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames)
        sum += f;

    ColumnSearchField& field = *column->searchField();
    field.setFocus();
    // The key runs the view model's search at once; the list follows on the next turn of the loop.
    Timings keystrokes, keystrokeLists;
    Timings clears, clearLists;
    int found = 0;
    // Records the whole keystroke in `total` and only its settle-and-paint part in `list`; the
    // difference is the work done in the key handler itself.
    const auto typeAndPaint = [&](const std::function<void()>& type, Timings& total, Timings& list) {
        double listMs = 0;
        total.add(millisecondsOf([&] {
            type();
            listMs = millisecondsOf([&] { settleAndPaint(*column); });
        }));
        list.add(listMs);
    };
    for (int round = 0; round < rounds(); ++round) {
        typeAndPaint([&] { QTest::keyClick(&field, '7'); }, keystrokes, keystrokeLists);
        // Reads the number of hits while "7" is still in the field, before Backspace clears it.
        found = column->listModel()->rowCount();
        typeAndPaint([&] { QTest::keyClick(&field, Qt::Key_Backspace); }, clears, clearLists);
    }

    Timings selectAlls;
    std::size_t selected = 0;
    for (int round = 0; round < rounds(); ++round) {
        // Clears the selection and paints it untimed, so each round's Ctrl+A selects all rows
        // starting from none; focus then returns to the view so that the shortcut reaches it.
        vm.setSelectedMessageIDs({});
        settleAndPaint(*column);
        view.setFocus();
        selectAlls.add(millisecondsOf([&] {
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
            settleAndPaint(*column);
        }));
        // Reads the count from the view model, which shows whether the shortcut reached it.
        selected = vm.selectedMessageIDs().size();
    }

    std::printf("messages: %d\n", messageCount);
    std::printf("rounds per action: %d (median, min; the switch's first round is cold: %.1f ms)\n", rounds(),
                switches.runs.front());
    std::printf("switch to the mailbox (snapshot, reset, first paint): median %.1f ms, min %.1f ms\n",
                switches.median(), switches.minimum());
    std::printf("page-down frames: mean %.2f ms, median %.2f ms, max %.2f ms (%zu frames)\n",
                sum / double(frames.size()), frames[frames.size() / 2], frames.back(), frames.size());
    std::printf("keystroke \"7\" to repaint (search, %d rows): median %.1f ms, min %.1f ms\n", found,
                keystrokes.median(), keystrokes.minimum());
    std::printf("  of which the list's update and paint after the search: median %.1f ms, min %.1f ms\n",
                keystrokeLists.median(), keystrokeLists.minimum());
    std::printf("backspace to the whole list again: median %.1f ms, min %.1f ms\n", clears.median(),
                clears.minimum());
    std::printf("  of which the list's update and paint: median %.1f ms, min %.1f ms\n", clearLists.median(),
                clearLists.minimum());
    std::printf("select all (%zu ids) to repaint: median %.1f ms, min %.1f ms\n", selected,
                selectAlls.median(), selectAlls.minimum());
    std::printf("of which the view model alone: switch %.1f ms, search %.1f ms\n", modelSwitchMs,
                modelSearchMs);
    // Covers the window, the column and every round up to the last switch, in MiB.
    std::printf("resident memory added by the column with 100,000 rows: %.1f MiB\n", afterSwitch - before);
    return 0;
}

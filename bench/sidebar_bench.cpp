// sidebar_bench.cpp - the mailbox sidebar at 200 mailboxes, 1,000 tags and 100,000 messages, offscreen.
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "widgets/DarkWindowAppearance.hpp"
#include "window/MailboxSidebar.hpp"
#include "window/SidebarListView.hpp"
#include "window/SidebarModel.hpp"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace postlark;
using bench::millisecondsOf;
using bench::settleAndPaint;

namespace {

// Loads a bench view model with 200 mailboxes of 500 messages each and 1,000 tag counts, then
// shows a MailboxSidebar offscreen and times how its list model and view react. The cases are a
// full refresh, the model's own update alone, one new message, a drag reorder, painting at the top
// and among the tags, and hovering across rows. Each timed case runs 15 or 30 times and reports
// median and maximum. The model's counter of passes over the messages is read around the hover to
// show how many full scans hovering caused.
constexpr int mailboxCount = 200;
constexpr int tagCount = 1'000;
constexpr int messageCount = 100'000;

MessagePtr makeMessage(const std::string& folder, int i) {
    auto m = std::make_shared<EmailMessage>();
    m->id = UUID::random();
    m->folder = folder;
    // Each message is one minute older than the one before it, counting from a fixed date value.
    // Every third message, where i is divisible by 3, is unread.
    m->receivedAt = Date{800'000'000.0 - i * 60.0};
    m->subject = "Message " + std::to_string(i);
    m->isRead = i % 3 != 0;
    return m;
}

std::vector<Mailbox> makeMailboxes() {
    std::vector<Mailbox> boxes;
    for (int b = 0; b < mailboxCount; ++b) {
        // Names run from mailbox-1000 to mailbox-1199. Message numbers start at b * 1000, and
        // since each mailbox holds only 500, no two mailboxes share a subject.
        Mailbox box{"mailbox-" + std::to_string(1000 + b), {}};
        for (int i = 0; i < messageCount / mailboxCount; ++i)
            box.messages.push_back(makeMessage(box.name, b * 1000 + i));
        boxes.push_back(std::move(box));
    }
    return boxes;
}

struct Figures {
    double median = 0;
    double max = 0;
};

// Sorts the samples and takes element size/2 as the median: 15 samples give element 7, the true
// middle, and 30 give element 15, the upper of the two middle values.
Figures repeated(int times, const std::function<double()>& run) {
    std::vector<double> samples;
    for (int i = 0; i < times; ++i)
        samples.push_back(run());
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    bench::BenchFolders folders;
    bench::BenchViewModel inbox(folders.path(), folders.store());
    InboxViewModel& vm = inbox.model;
    inbox.waitForStartUpLoad();

    std::map<std::string, std::int64_t> tags;
    for (int t = 0; t < tagCount; ++t)
        tags["tag-" + std::to_string(t)] = t % 50;
    const std::vector<Mailbox> boxes = makeMailboxes();
    vm.setMailboxes(boxes);
    vm.setTagCounts(tags);
    vm.setSelectedMailboxID(boxes.front().name);

    QWidget window;
    DarkWindowAppearance::applyTo(&window);
    auto* sidebar = new MailboxSidebar(vm, &window);
    sidebar->resize(260, 900);
    window.resize(260, 900);
    window.show();
    settleAndPaint(*sidebar);
    SidebarModel& rows = *sidebar->listModel();
    SidebarListView& view = *sidebar->listView();
    // Expects one row per mailbox, one per tag, and one more: 200 + 1 + 1000 = 1201. Any other
    // count stops the run before timing, because the hover below addresses rows by index.
    if (rows.rowCount() != mailboxCount + 1 + tagCount) {
        std::fprintf(stderr, "unexpected row count %d\n", rows.rowCount());
        return 1;
    }

    // A refresh replaces every record: same names in the same order, new values.
    const Figures refresh = repeated(15, [&] {
        // The copy is made outside the timed lambda and moved in, so only setting the list and
        // repainting are measured.
        std::vector<Mailbox> reloaded = boxes;
        return millisecondsOf([&] {
            vm.setMailboxes(std::move(reloaded));
            settleAndPaint(*sidebar);
        });
    });
    // The sidebar model's own share: one count over every message and the row comparison.
    const Figures snapshot = repeated(15, [&] {
        // The records are set first and the model's update is timed on its own. settleAndPaint
        // follows outside the timing, so the next round starts from a painted state.
        vm.setMailboxes(boxes);
        const double ms = millisecondsOf([&] { rows.update(); });
        settleAndPaint(*sidebar);
        return ms;
    });
    // One arrival in place.
    int arrival = 0;
    const Figures arrive = repeated(15, [&] {
        return millisecondsOf([&] {
            vm.modifyMailboxes([&](std::vector<Mailbox>& all) {
                // Each round puts a new message at the head of the next mailbox in turn. Numbering
                // from 900,000 keeps its subject clear of the generated ones.
                Mailbox& box = all[std::size_t(arrival % mailboxCount)];
                box.messages.insert(box.messages.begin(), makeMessage(box.name, 900'000 + arrival));
            });
            ++arrival;
            settleAndPaint(*sidebar);
        });
    });
    // A reordering drag: the rows change order, the model resets.
    const Figures reorder = repeated(15, [&] {
        return millisecondsOf([&] {
            vm.moveMailboxes({std::size_t(mailboxCount - 1)}, 0);
            settleAndPaint(*sidebar);
        });
    });
    // Painting alone, at the top and in the tags.
    const Figures paint = repeated(30, [&] { return millisecondsOf([&] { view.viewport()->repaint(); }); });
    // Scrolling to the bottom brings tag rows into view for the second paint series; scrollToTop
    // afterwards restores the top rows for the hover.
    view.scrollToBottom();
    const Figures paintTags =
        repeated(30, [&] { return millisecondsOf([&] { view.viewport()->repaint(); }); });
    view.scrollToTop();

    // Hovering: the pointer crosses 40 rows, each followed by a paint.
    const std::uint64_t passesBefore = rows.messagePasses();
    const double hoverMs = millisecondsOf([&] {
        for (int row = 0; row < 40; ++row) {
            QTest::mouseMove(view.viewport(), view.visualRect(rows.index(row)).center());
            view.viewport()->repaint();
        }
    });
    const std::uint64_t hoverPasses = rows.messagePasses() - passesBefore;

    std::printf("mailboxes: %d, tags: %d, messages: %d, rows: %d\n", mailboxCount, tagCount, messageCount,
                rows.rowCount());
    std::printf("refresh (the whole list set again, same rows) to repaint: median %.2f ms, max %.2f ms\n",
                refresh.median, refresh.max);
    std::printf("of which the sidebar model's snapshot (count and compare): median %.2f ms, max %.2f ms\n",
                snapshot.median, snapshot.max);
    std::printf("one arrival to repaint: median %.2f ms, max %.2f ms\n", arrive.median, arrive.max);
    std::printf("reorder by drag (reset) to repaint: median %.2f ms, max %.2f ms\n", reorder.median,
                reorder.max);
    std::printf("paint of the visible rows: median %.2f ms, max %.2f ms (tags: median %.2f ms)\n",
                paint.median, paint.max, paintTags.median);
    std::printf("hover over 40 rows with a paint each: %.1f ms, passes over the messages: %llu\n", hoverMs,
                static_cast<unsigned long long>(hoverPasses));
    std::printf("passes over the messages in all: %llu\n",
                static_cast<unsigned long long>(rows.messagePasses()));
    return 0;
}

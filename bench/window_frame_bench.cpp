// window_frame_bench.cpp - the main window over a large store: first paint after the load, frame times while
// resizing.
//
// Usage: window_frame_bench [--root ROOT] [--shots DIR] [N]   (default N: 100000)
// Without --root a store of N generated messages is built under $TMPDIR first and removed afterwards;
// with --root an existing store (for example one kept by `store_bench --keep`) is used as it is.
// With --shots the window and the screen are saved as PNG files in DIR after its first paint, at two widths
// while resizing and at the end, each after three seconds of letting started work finish, for comparing
// builds; the frame figures of such a run include the pauses' after-effects and are not for reporting.
// Run under `xvfb-run` with QT_QPA_PLATFORM=xcb for on-screen figures, or offscreen (the default here),
// and under a session bus as on a desktop: `dbus-run-session -- window_frame_bench ...`.
// The window grows to the width of its screen (at most 2,400) and back.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"

#include "store/EmailStorage.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QScreen>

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
using bench::Clock;
using bench::millisecondsSince;

/// Notes when the watched window got its new size and when its paint started.
class PaintWatcher final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize && !resized) {
            resized = true;
            resizeArrived = Clock::now();
        }
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            paintStarted = Clock::now();
        }
        return false;
    }
    bool resized = false;
    bool painted = false;
    Clock::time_point resizeArrived;
    Clock::time_point paintStarted;
};

/// One frame: from the size request to the end of its paint, and the paint alone (the window's own
/// drawing and the flush to the screen, which the event-loop turn that delivered it includes); before
/// the paint, the wait for the new size (the display server's round trip) and what follows it until
/// the paint starts (the layout).
struct Frame {
    double total = 0;
    double paint = 0;
    double sizeArrival = 0;
    double layout = 0;
};

/// Runs the loop until the window has painted.
Frame waitForPaint(PaintWatcher& watcher, Clock::time_point since) {
    watcher.painted = false;
    watcher.resized = false;
    QElapsedTimer limit;
    limit.start();
    while (!watcher.painted && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto arrived = watcher.resized ? watcher.resizeArrived : since;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    return Frame{millisecondsSince(since), millisecondsSince(watcher.paintStarted),
                 Milliseconds(arrived - since).count(), Milliseconds(watcher.paintStarted - arrived).count()};
}

void report(const char* what, std::vector<double> frames) {
    std::sort(frames.begin(), frames.end());
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50; });
    std::printf("%s: %zu frames, median %.2f ms, p95 %.2f ms, max %.2f ms, over 50 ms: %ld\n", what,
                frames.size(), frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back(),
                long(over));
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::size_t count = 100000;
    fs::path root;
    fs::path shots;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (argument == "--shots" && i + 1 < argc)
            shots = argv[++i];
        else
            count = std::strtoull(argument.c_str(), nullptr, 10);
    }
    std::string scratch;
    if (root.empty()) {
        scratch = (fs::temp_directory_path() / "postlark-window-bench-XXXXXX").string();
        if (!mkdtemp(scratch.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        root = fs::path(scratch) / "store";
        bench::buildStore(root, count);
    }

    QApplication application(argc, argv);
    // The application's desktop services join the session bus at start; without a bus, D-Bus forks a
    // launcher when the window first asks for one, and after a fork of the loaded process every page it
    // writes faults once: no desktop's case.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        std::printf(
            "warning: no session bus (run under dbus-run-session): the first paint includes a fork\n");
    ServerConfiguration configuration;
    configuration.autoStart = false;
    auto loadStart = Clock::now();
    auto backend = std::make_unique<InboxBackend>(configuration, root);
    std::vector<Mailbox> mailboxes = backend->storage().mailboxes();
    std::size_t loaded = 0;
    for (const Mailbox& mailbox : mailboxes)
        loaded += mailbox.messages.size();
    bench::BenchViewModel inbox(root.parent_path(), std::move(backend));
    InboxViewModel& model = inbox.model;
    model.setMailboxes(std::move(mailboxes));
    if (!model.mailboxes().empty())
        model.setSelectedMailboxID(model.mailboxes().front().name);
    std::printf("store load: %zu messages in %zu mailboxes in %.0f ms (platform %s)\n", loaded,
                model.mailboxes().size(), millisecondsSince(loadStart),
                QApplication::platformName().toStdString().c_str());

    // From the end of the load: build the window, show it, first paint done.
    auto shown = Clock::now();
    MainWindow window(model, MainWindow::Services{inbox.clipboard, inbox.defaults, {}, nullptr, {}});
    const double built = millisecondsSince(shown);
    PaintWatcher watcher;
    window.installEventFilter(&watcher);
    window.show();
    const double showCall = millisecondsSince(shown) - built;
    const Frame first = waitForPaint(watcher, shown);
    std::printf(
        "load end to first painted window: %.1f ms (window built %.1f, show call %.1f, then until the "
        "paint starts %.1f, paint and flush %.1f)\n",
        first.total, built, showCall, first.total - built - showCall - first.paint, first.paint);
    const auto saveShot = [&](const char* name) {
        if (shots.empty())
            return;
        // Work the window started (the focused message's load) finishes first, so that builds compare.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString path = QString::fromStdString((shots / name).string());
        window.grab().save(path + QStringLiteral(".png"));
        // What the display shows: the window as flushed through its backing store.
        if (QScreen* screen = window.screen())
            screen->grabWindow(0).save(path + QStringLiteral("-screen.png"));
    };
    saveShot("first");

    // Resizing, one frame per step of 24 pixels out to the screen's width (at most 2,400) and back: the
    // time from asking for the new size until its paint has run (the display server's round trip
    // included), and the paint. A window larger than its screen is no user's case.
    const QSize screen = window.screen()->availableSize();
    const auto heightFor = [&](int width) { return std::min(620 + (width - 960) / 4, screen.height()); };
    std::vector<int> widths;
    for (int width = 984; width <= std::min(2400, screen.width()); width += 24)
        widths.push_back(width);
    for (int width = widths.back() - 24; width >= 960; width -= 24)
        widths.push_back(width);
    const int widest = *std::max_element(widths.begin(), widths.end());
    std::printf("resizing from 960x620 to %dx%d and back on a screen of %dx%d\n", widest, heightFor(widest),
                screen.width(), screen.height());
    std::vector<double> totals;
    std::vector<double> paints;
    std::vector<double> drawing;
    std::vector<double> arrivals;
    std::vector<double> layouts;
    std::vector<double> resizeCalls;
    for (int width : widths) {
        const auto step = Clock::now();
        window.resize(width, heightFor(width));
        resizeCalls.push_back(millisecondsSince(step));
        const Frame frame = waitForPaint(watcher, step);
        if (frame.total > 30)
            std::printf("  slow frame %zu at %dx%d: %.1f ms (new size to paint start %.1f, paint and flush "
                        "%.1f)\n",
                        totals.size() + 1, width, window.height(), frame.total, frame.layout, frame.paint);
        totals.push_back(frame.total);
        paints.push_back(frame.paint);
        arrivals.push_back(frame.sizeArrival);
        layouts.push_back(frame.layout);
        // The drawing alone, into memory: what the window costs, apart from the screen and the load.
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        const auto draw = Clock::now();
        window.render(&image);
        drawing.push_back(millisecondsSince(draw));
        if (width == 1608 || width == widest)
            saveShot(width == 1608 ? "grown-1608" : "grown-widest");
    }
    saveShot("shrunk-960");
    report("resize frames, size request to painted", totals);
    report("resize frames, paint and flush", paints);
    report("resize frames, size request to new size", arrivals);
    report("resize frames, new size to paint start", layouts);
    report("resize frames, resize call", resizeCalls);
    report("resize frames, drawing into memory", drawing);

    if (!scratch.empty()) {
        std::error_code error;
        fs::remove_all(scratch, error);
    }
    return 0;
}

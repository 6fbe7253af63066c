// settings_bench.cpp - settings window figures: opening it (first and later), a keystroke in the API
// Bind Address field until the window has repainted, and a commit's stop and start of both
// listeners. Prints figures; asserts nothing.
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "inbox/ListenerControl.hpp"
#include "shell/InboxSettingsModel.hpp"
#include "shell/ListenerRestart.hpp"
#include "shell/SettingsNavigator.hpp"
#include "shell/SettingsWindow.hpp"
#include "support/FreePort.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace postlark;
using namespace postlark::testing;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

// Times the settings window offscreen, against a bench view model whose SMTP and API listeners use
// free ports and do not start on their own. It measures the first open, reopening by hide and
// show, rebuilding the window, a keystroke in the API bind address field through to repaint, and a
// port commit that restarts both listeners, printing median, 95th percentile and maximum for each
// series. The model, navigator, catalog and a pool that only queues jobs are built once and shared
// by every window main creates. Teardown runs window first, then the listener, then the view
// model.
bool runUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    // Pumps events in slices of at most 1 ms until the condition holds or the deadline passes,
    // then checks once more, so the return value reports the condition rather than whether time
    // ran out.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

void printSpread(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // Takes the nearest rank below by truncation: with 20 samples, p95 is index floor(0.95 * 19) =
    // 18, the second largest.
    const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (n=%zu)\n", what, at(0.5), at(0.95),
                samples.back(), samples.size());
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::BenchFolders folders;
    QApplication application(argc, argv);

    ServerConfiguration configuration;
    configuration.autoStart = false;
    configuration.port = freePort();
    configuration.apiEnabled = true;
    configuration.apiPort = freePort();
    auto inbox =
        std::make_unique<bench::BenchViewModel>(folders.path(), folders.store(), configuration);
    InboxViewModel* viewModel = &inbox->model;
    UserDefaults& defaults = inbox->defaults;
    FakeClipboard& clipboard = inbox->clipboard;
    InboxSettingsModel model(*viewModel);
    SettingsNavigator navigator;
    std::vector<std::function<void()>> poolJobs;
    // The pool runner never runs its jobs; it only collects them in poolJobs, so work handed to
    // the pool stays out of every timing.
    tamber::PoolRunner pool = [&poolJobs](std::function<void()> job) { poolJobs.push_back(std::move(job)); };
    tamber::AppsCatalog catalog({pool, {}});
    // Pumps events for 200 ms under a condition that never holds, so start-up work queued by the
    // view model settles before the first timing.
    runUntil([] { return false; }, 200);

    // Opening: building the window and showing it until its first frame is painted.
    const auto firstStart = Clock::now();
    auto window = std::make_unique<SettingsWindow>(
        SettingsWindow::Services{model, defaults, clipboard, navigator, catalog, pool});
    window->show();
    runUntil([&] { return window->isVisible(); });
    // repaint paints synchronously, so the timing ends only after a frame has been drawn.
    window->repaint();
    std::printf("%-44s %7.2f ms\n", "open settings window, first", millisecondsSince(firstStart));
    std::vector<double> reopen;
    for (int round = 0; round < 20; ++round) {
        window->hide();
        // Flushing the events from hide before the clock starts means each round times only show
        // and paint.
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
        reopen.push_back(millisecondsSince(start));
    }
    printSpread("open settings window again (hide, show)", reopen);
    std::vector<double> rebuild;
    for (int round = 0; round < 10; ++round) {
        // The previous window is destroyed and its deferred events flushed before timing, so
        // teardown stays out of the rebuild figure.
        window.reset();
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Services{model, defaults, clipboard, navigator, catalog, pool});
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
        rebuild.push_back(millisecondsSince(start));
    }
    printSpread("open settings window, built anew", rebuild);

    // A keystroke in API Bind Address until the window has repainted (notice, token row and agent
    // block follow every keystroke).
    window->activateWindow();
    // The window must be active and the field focused for QTest key clicks to reach the line edit.
    QApplication::setActiveWindow(window.get());
    QLineEdit* field = window->field(SettingsWindow::Field::apiBindAddress);
    field->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> keystrokes;
    for (int round = 0; round < 200; ++round) {
        const auto start = Clock::now();
        // Alternating a digit with Backspace returns the field to its starting text every two
        // rounds, so the address never grows over the 200 rounds.
        if (round % 2 == 0)
            QTest::keyClick(field, Qt::Key_1);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        window->repaint();
        keystrokes.push_back(millisecondsSince(start));
    }
    printSpread("keystroke to repaint, API Bind Address", keystrokes);

    // A commit while both listeners run: from Return until both are listening again.
    viewModel->listener().startServer();
    runUntil([&] { return viewModel->isServerRunning(); });
    QLineEdit* port = window->field(SettingsWindow::Field::port);
    std::vector<double> restarts;
    for (int round = 0; round < 10; ++round) {
        port->setFocus();
        // A new free port each round means every Return commits a changed value rather than the
        // one already in place.
        port->setText(QString::number(freePort()));
        const auto start = Clock::now();
        QTest::keyClick(port, Qt::Key_Return);
        // The round ends when the window's restart has finished and the server reports running. If
        // that takes more than 10 s, the sample records the timeout instead.
        runUntil([&] { return !window->listenerRestart().isRunning() && viewModel->isServerRunning(); });
        restarts.push_back(millisecondsSince(start));
    }
    printSpread("commit: stop and start of both listeners", restarts);

    // The window goes before the listener is stopped and before the view model it borrows from is
    // destroyed.
    window.reset();
    viewModel->listener().stopServer();
    runUntil([&] { return !viewModel->isServerRunning(); });
    inbox.reset();
    QCoreApplication::processEvents();
    return 0;
}

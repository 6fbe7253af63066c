// large_mail_bench.cpp - the main window with a huge HTML message: starting with it focused, selecting
// it, and its Text and Raw panes, each timed to the first painted frame and to the content shown.
//
// Usage: large_mail_bench [MiB]   (default 40: a <pre> of 76-character lines, newest in its mailbox)
// Needs the web engine on a display: run under `xvfb-run -a` with
// QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"; for the accessibility bridge as well, inside
// `dbus-run-session` with the accessibility bus launched and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
// Prints for each phase the time to the first painted frame (start-up) or busy indicator, the time to
// the content shown, the longest main-thread step and every step over 100 ms with its receiver.
// Build in Release with -DPOSTLARK_BENCH=ON.
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"

#include "app/PostlarkApp.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"
#include "support/FakeDesktopServices.hpp"
#include "viewer/html/HTMLContentView.hpp"
#include "viewer/html/HTMLViewer.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"
#include "viewer/text/RawTextView.hpp"
#include "window/ColumnSearchField.hpp"
#include "window/DetailColumn.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "window/MainWindow.hpp"
#include "window/MessageListColumn.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace postlark;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

constexpr double longStepMilliseconds = 100;

/// Times every event the main thread handles and keeps the ones over 100 ms with their receiver.
class StepTimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    // Times every event dispatch. The receiver's class name and the event type are read before
    // dispatch, because handling the event can delete the receiver. A 250 ms event on a
    // QWidgetWindow is stored as "QWidgetWindow event 12: 250 ms".
    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = Clock::now();
        const int type = event->type();
        const char* className = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const double took = millisecondsSince(start);
        longest = std::max(longest, took);
        if (took > longStepMilliseconds)
            longSteps.push_back(std::string(className) + " event " + std::to_string(type) + ": " +
                                std::to_string(int(took)) + " ms");
        return handled;
    }
    // Called before each phase, so the longest step and the long-step list cover only that phase.
    void reset() {
        longest = 0;
        longSteps.clear();
    }
    double longest = 0;
    std::vector<std::string> longSteps;
};

/// Notes the first paint of each watched widget after `arm`.
class PaintWatcher final : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    void arm() {
        painted = false;
        start = Clock::now();
    }
    // Only the first paint after arm counts, and the filter always returns false so painting
    // proceeds. after stays -1 if nothing is painted, and it is printed that way.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            after = millisecondsSince(start);
        }
        return false;
    }
    bool painted = false;
    double after = -1;
    Clock::time_point start = Clock::now();
};

// Builds a text/html message with one pre element of 76-character lines, each ending in CRLF, for
// 78 bytes per line. The word index carries on across lines. The loop stops once the body reaches
// the requested size, so 40 MiB gives about 537,700 lines, slightly over 40 MiB.
std::string hugePreMail(std::size_t mebibytes) {
    static const char* words[] = {"the",  "quick", "brown", "fox",   "jumps",
                                  "over", "lazy",  "dog",   "lorem", "ipsum"};
    std::string body = "<html><head><title>Big</title></head><body><pre>\r\n";
    std::size_t word = 0;
    while (body.size() < mebibytes * 1024 * 1024) {
        std::string line;
        while (line.size() < 76)
            line += std::string(words[word++ % 10]) + " ";
        body += line.substr(0, 76) + "\r\n";
    }
    body += "</pre></body></html>\r\n";
    return "From: Big Sender <big@example.com>\r\nTo: you@example.com\r\nSubject: Huge pre\r\n"
           "Date: Mon, 01 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
           body;
}

StepTimedApplication* application = nullptr;

// Processes events in slices of up to 5 ms until the condition holds or the deadline passes, 180 s
// by default. It returns the condition's last value, so a timeout returns false.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 180000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void runFor(int milliseconds) {
    // The condition is never true, so events run for the whole period.
    runUntil([] { return false; }, milliseconds);
}

void printSteps(const char* label, double firstPaint, double shown) {
    std::printf("%-34s first painted %8.1f ms, shown %8.1f ms, longest main-thread step %7.1f ms\n", label,
                firstPaint, shown, application->longest);
    for (const std::string& step : application->longSteps)
        std::printf("    step over 100 ms: %s\n", step.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40;
    bench::BenchFolders folders;
    {
        // The storage lives in its own scope, so it is closed before the application opens the
        // same store.
        EmailStorage storage(folders.store());
        for (int i = 0; i < 3; ++i)
            storage.store("Subject: Small " + std::to_string(i) +
                              "\r\nContent-Type: text/html\r\n\r\n<p>Small</p>\r\n",
                          "small@example.com", {"you@example.com"}, "bench");
        // Newest, so the start-up focuses it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        storage.store(hugePreMail(mebibytes), "big@example.com", {"you@example.com"}, "bench");
    }
    std::printf("store of 3 small messages and one %zu MiB HTML message built in %.1f s\n", mebibytes,
                millisecondsSince(processStart) / 1000);

    PreviewSchemeHandler::registerScheme();
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    StepTimedApplication app(argc, argv);
    application = &app;
    UserDefaults defaults(folders.path() / "defaults.json");
    defaults.setBoolean("Postlark.AutoStart", false);
    testing::FakeDesktopServices fakes;

    const auto start = Clock::now();
    // Resets the step figures just before the app is built, so start-up steps are counted from
    // here.
    app.reset();
    PostlarkApp postlark(PostlarkApp::Environment{
        defaults,
        fakes.desktopServices(),
        false,
        folders.store(),
        {},
        std::nullopt,
        {},
        nullptr,
        [&defaults](InboxViewModel& model, QWidget* parent) -> MessageDetailPane* {
            // The static_cast to MessageDetailView below relies on this factory creating the
            // detail pane.
            return new MessageDetailView(model, defaults, parent);
        },
        {},
        {},
        {},
    });
    MainWindow* window = postlark.openMainWindow();
    if (!window)
        return 1;
    window->resize(1280, 800);
    InboxViewModel& model = *postlark.viewModel();
    auto* detail = static_cast<MessageDetailView*>(window->detailColumn()->pane());
    PaintWatcher windowPaint;
    // Set without arm, so the window's first paint is measured from just before the app was built.
    windowPaint.start = start;
    windowPaint.watch(window);

    bool previewShown = false;
    auto watchPreview = [&] {
        if (HTMLViewer* viewer = detail->htmlPreview()->viewer())
            QObject::connect(viewer, &HTMLViewer::heightMeasured, [&] { previewShown = true; });
    };
    // Hooks the preview's heightMeasured signal at most once, and only after a full record has
    // loaded with a viewer present. The static flag keeps later loads from adding duplicate
    // connections.
    QObject::connect(detail, &MessageDetailView::fullRecordLoaded, [&] {
        static bool connected = false;
        if (!connected && detail->htmlPreview()->viewer()) {
            connected = true;
            watchPreview();
        }
    });
    // A search typed while the start-up still reads the huge message: each key is one step.
    runUntil([&] { return windowPaint.painted && model.hasLoadedMailboxes(); });
    auto* search = static_cast<MessageListColumn*>(window->listColumn())->searchField();
    double longestKey = 0;
    auto typeKey = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const auto pressed = Clock::now();
        QTest::keyClick(search, key, modifiers);
        longestKey = std::max(longestKey, millisecondsSince(pressed));
    };
    search->setFocus();
    for (Qt::Key key : {Qt::Key_F, Qt::Key_O, Qt::Key_X})
        typeKey(key);
    // The text is read before Ctrl+A and Backspace clear the field, so it shows which of the three
    // typed keys arrived.
    const QString typed = search->text();
    typeKey(Qt::Key_A, Qt::ControlModifier);
    typeKey(Qt::Key_Backspace);
    runUntil([&] { return previewShown; });
    const double startShown = millisecondsSince(start);
    runFor(1000);
    std::printf("process start to the application object: %.1f ms\n",
                std::chrono::duration<double, std::milli>(start - processStart).count());
    printSteps("start-up with it focused", windowPaint.after, startShown);
    std::printf("    search typed during the start-up: \"%s\" arrived, longest key %.1f ms\n",
                typed.toUtf8().constData(), longestKey);

    // Selection: another message, then the huge one again.
    const std::vector<MessagePtr> listed = model.currentMessages();
    // Index 0 is taken as the huge message, the newest, and index 1 as another message; this needs
    // at least two listed messages.
    auto select = [&](std::size_t index) { model.setSelectedMessageID(listed[index]->id); };
    select(1);
    runFor(1500);
    PaintWatcher indicatorPaint;
    // The indicator is watched only if the detail view has one; otherwise its time prints as -1.
    if (auto* indicator = detail->findChild<LoadingIndicator*>())
        indicatorPaint.watch(indicator);
    app.reset();
    previewShown = false;
    indicatorPaint.arm();
    auto selecting = Clock::now();
    select(0);
    runUntil([&] { return previewShown; });
    double shown = millisecondsSince(selecting);
    runFor(1000);
    printSteps("selecting it (HTML)", indicatorPaint.after, shown);

    auto paneShown = [&](RawTextView* pane) {
        // A pane counts as shown only once it holds more than 1 MiB of text, which the small
        // messages cannot reach.
        return pane->isVisible() && !pane->isLoading() && pane->wholeText().size() > 1024 * 1024;
    };
    for (const auto& phase :
         {std::tuple{"Raw mode on it", MessageViewMode::raw, detail->rawPane()},
          std::tuple{"Text mode on it (HTML source)", MessageViewMode::text, detail->textPane()}}) {
        const auto& [label, mode, pane] = phase;
        // A plain copy that the lambda below can capture, since structured bindings can't be
        // captured before C++20.
        RawTextView* shownPane = pane;
        // Each phase first selects the other message and switches the mode, then lets things
        // settle for 1.5 s. Only the reselection of the huge message is timed.
        select(1);
        model.setViewMode(mode);
        runFor(1500);
        app.reset();
        indicatorPaint.arm();
        selecting = Clock::now();
        select(0);
        runUntil([&] { return paneShown(shownPane); });
        shown = millisecondsSince(selecting);
        runFor(1000);
        printSteps(label, indicatorPaint.after, shown);
    }
    std::fflush(stdout);
    // _Exit skips destructors and atexit handlers and does not flush stdio, hence the fflush
    // above.
    std::_Exit(0);
}

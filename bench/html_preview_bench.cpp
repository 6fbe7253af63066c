// html_preview_bench.cpp - the HTML preview with a 10 MB mail: load time, main-thread stalls, memory.
//
// Needs the web engine on a display: run under `xvfb-run -a` with
// QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu". Prints, for one selection, the
// preparation time, selection to loadFinished and to the measured height, the longest gap between
// two turns of the main loop and this process's resident memory; then the same for 100 selections
// in a row (each starting as soon as the previous one was handed over, as fast key repeat does).
#include "BenchTiming.hpp"

#include "inbox/QtMainThreadDispatcher.hpp"
#include "platform/ProcessMemory.hpp"
#include "viewer/html/HTMLContentView.hpp"
#include "viewer/html/HTMLViewer.hpp"
#include "viewer/html/PreviewHTML.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace postlark;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

/// The longest gap between two turns of the main loop while it runs.
class StallMeter {
public:
    // A 1 ms timer whose every timeout records the time since the previous one; it only fires
    // while the event loop turns, so a long gap means the main thread was busy elsewhere.
    StallMeter() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    // Resets the longest gap and starts the first gap from now, so each run measures only its own
    // stalls.
    void start() {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    // Answers the longest gap since start(); time the main thread spends outside the loop, such as
    // inside a synchronous setDocument, counts as part of a gap.
    double stop() {
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// Appends distinct table rows until the text reaches 10 * 1024 * 1024 bytes; the last row and the
// closing tags take it slightly past that.
std::string tenMegabyteMail() {
    std::string html = "<!DOCTYPE html><html><head><title>Big</title></head><body><table>";
    int row = 0;
    while (html.size() < 10 * 1024 * 1024) {
        html += "<tr><td>Row " + std::to_string(row) + "</td><td><a href=\"https://example.com/item/" +
                std::to_string(row) + "\">Item " + std::to_string(row) +
                "</a></td><td>Some text of a newsletter that repeats to make the message large.</td></tr>\n";
        ++row;
    }
    html += "</table></body></html>";
    return html;
}

// Copies the body into a new message with a random id and a fresh preview token, then times only
// PreviewHTML::prepare; a null prepareMs skips the timing, as the warm-up and the 100-document
// batch do.
HTMLViewer::Document documentFor(const std::shared_ptr<const std::string>& body, double* prepareMs) {
    auto message = std::make_shared<EmailMessage>();
    message->id = UUID::random();
    message->htmlBody = *body;
    HTMLViewer::Document document;
    document.message = message;
    document.token = PreviewSchemeHandler::newToken();
    const auto start = Clock::now();
    document.html = std::make_shared<const std::string>(
        PreviewHTML::prepare(message->htmlBody, message->attachments, document.token.toStdString()));
    if (prepareMs)
        *prepareMs = millisecondsSince(start);
    return document;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    // Qt WebEngine needs custom URL schemes registered and AA_ShareOpenGLContexts set before the
    // QApplication is constructed, hence these two calls come first.
    PreviewSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QtMainThreadDispatcher::install();

    // The content view sits above a stretch in a resizable scroll area, so it keeps the top of the
    // column as in the window.
    QWidget window;
    window.resize(1100, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* column = new QScrollArea(&window);
    column->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    auto* content = new HTMLContentView(page);
    stack->addWidget(content);
    stack->addStretch(1);
    column->setWidget(page);
    layout->addWidget(column);
    window.show();
    // Without an exposed window, for example with no display, the bench exits with status 1.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    const auto body = std::make_shared<const std::string>(tenMegabyteMail());
    std::printf("mail: %.1f MB of HTML\n", body->size() / 1048576.0);
    StallMeter stalls;

    // A warm-up load starts the engine and its renderer, as the first message of a session does.
    content->setDocument(documentFor(std::make_shared<const std::string>("<p>warm</p>"), nullptr));
    // A temporary spy waits up to 30 s for the warm-up's height; a timeout is not reported.
    QSignalSpy(content->viewer(), &HTMLViewer::heightMeasured).wait(30000);
    std::printf("resident before: %.1f MB\n", ProcessMemory::residentBytes() / 1048576.0);

    for (int run = 0; run < 3; ++run) {
        double prepareMs = 0;
        const HTMLViewer::Document document = documentFor(body, &prepareMs);
        // Both spies exist before setDocument, so signals emitted during the hand-over itself are
        // caught.
        QSignalSpy finished(content->viewer()->page(), &QWebEnginePage::loadFinished);
        QSignalSpy measured(content->viewer(), &HTMLViewer::heightMeasured);
        stalls.start();
        const auto start = Clock::now();
        content->setDocument(document);
        const double handOverMs = millisecondsSince(start);
        // A 60 s timeout is not reported; the printed times then just show the wait.
        finished.wait(60000);
        const double loadedMs = millisecondsSince(start);
        // The height may already have been measured while waiting for loadFinished, so it waits
        // only when nothing has arrived.
        if (measured.isEmpty())
            measured.wait(60000);
        const double measuredMs = millisecondsSince(start);
        const double longest = stalls.stop();
        std::printf("one selection: prepare %.1f ms (task pool in the app), hand-over %.1f ms, "
                    "loadFinished %.0f ms, measured %.0f ms (height %d), longest stall %.1f ms, "
                    "resident %.1f MB\n",
                    prepareMs, handOverMs, loadedMs, measuredMs, content->viewer()->contentHeight(), longest,
                    ProcessMemory::residentBytes() / 1048576.0);
    }

    // All 100 documents are prepared beforehand, each with its own prepared HTML, so the loop
    // below measures only the hand-overs.
    std::vector<HTMLViewer::Document> documents;
    for (int i = 0; i < 100; ++i)
        documents.push_back(documentFor(body, nullptr));
    stalls.start();
    const auto start = Clock::now();
    double longestHandOver = 0;
    for (const auto& document : documents) {
        const auto each = Clock::now();
        content->setDocument(document);
        longestHandOver = std::max(longestHandOver, millisecondsSince(each));
        // One turn of the event loop between selections, as with key repeat; no load is waited
        // for.
        QCoreApplication::processEvents();
    }
    // This spy is created after the loop, so it waits for the first heightMeasured emitted from
    // here on.
    QSignalSpy measured(content->viewer(), &HTMLViewer::heightMeasured);
    measured.wait(60000);
    const double total = millisecondsSince(start);
    const double longest = stalls.stop();
    std::printf("100 selections in a row: last one measured after %.0f ms, longest hand-over %.1f ms, "
                "longest stall %.1f ms, resident %.1f MB\n",
                total, longestHandOver, longest, ProcessMemory::residentBytes() / 1048576.0);
    documents.clear();
    // Two seconds of event processing after releasing the documents, before reading resident
    // memory again.
    QTest::qWait(2000);
    std::printf("resident after dropping them: %.1f MB\n", ProcessMemory::residentBytes() / 1048576.0);
    return 0;
}

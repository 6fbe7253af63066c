// viewer_bench.cpp - the detail column under load: fast selection, huge raw sources, long headers.
//
// Offscreen. Prints wall times, the longest single main-thread step during each action and the
// resident memory afterwards. Aim: no step over 100 ms.
#include "BenchMessages.hpp"
#include "BenchProcess.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "store/EmailStorage.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/headers/MessageHeaderView.hpp"
#include "viewer/text/RawTextView.hpp"

#include <QApplication>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using postlark::bench::Clock;
using postlark::bench::millisecondsSince;
using postlark::bench::residentMiB;
using postlark::bench::runUntil;
using postlark::bench::TimedApplication;
using namespace postlark;

TimedApplication* application = nullptr;

/// Each of `steps` counts as one main-thread step, with the loop run between them; then the loop
/// runs until `done`. "first step" is the first of them.
void measureSteps(const char* label, const std::vector<std::function<void()>>& steps,
                  const std::function<bool()>& done) {
    application->longestStep = 0;
    const auto start = Clock::now();
    double first = -1;
    for (const std::function<void()>& step : steps) {
        const auto stepStart = Clock::now();
        step();
        const double took = millisecondsSince(stepStart);
        if (first < 0)
            first = took;
        application->longestStep = std::max(application->longestStep, took);
        QApplication::processEvents();
    }
    runUntil(done);
    // What the last step queued (a layout pass, a measurement) belongs to this action too.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    std::printf("%-40s %9.1f ms total, first step %7.1f ms, longest step %7.1f ms, RSS %7.1f MiB\n", label,
                millisecondsSince(start), first, application->longestStep, residentMiB());
}

/// `action`'s synchronous part counts as one step; then the loop runs until `done`.
void measure(const char* label, const std::function<void()>& action, const std::function<bool()>& done) {
    measureSteps(label, {action}, done);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TimedApplication app(argc, argv);
    application = &app;
    bench::BenchFolders folders;
    {
        EmailStorage storage(folders.store());
        for (std::size_t i = 0; i < 200; ++i) {
            bench::BenchMessage message = bench::generateMessage(i);
            storage.store(message.raw, message.envelopeFrom, message.recipients, "INBOX");
        }
    }

    bench::BenchViewModel inbox(folders.path(), folders.store());
    InboxViewModel& model = inbox.model;
    QCoro::waitFor(model.refresh());
    std::vector<MessagePtr> listed = model.currentMessages();
    std::printf("listed %zu messages, RSS %.1f MiB\n", listed.size(), residentMiB());

    MessageDetailView view(model, inbox.defaults);
    view.resize(800, 900);
    view.QScrollArea::show();
    QApplication::processEvents();

    model.setViewMode(MessageViewMode::text);
    std::vector<std::function<void()>> selections;
    for (const MessagePtr& message : listed)
        selections.emplace_back([&view, message] { view.show(message); });
    measureSteps("200 selections in a row (text mode)", selections,
                 [&] { return view.fullRecord() && view.fullRecord()->id == listed.back()->id; });

    model.setViewMode(MessageViewMode::raw);
    view.show(listed.front());
    const std::string line =
        "Received: from relay.example.com by mx.example.com with ESMTP id 0123456789\r\n";
    std::string big;
    while (big.size() < 50u * 1024 * 1024)
        big += line;
    // Loaded: the whole text is in the pane (a large one is converted off the main thread first).
    auto rawLoaded = [&](std::size_t bytes) {
        return [&view, bytes] {
            return !view.rawPane()->isLoading() && std::size_t(view.rawPane()->wholeText().size()) >= bytes;
        };
    };
    std::string read = big; // the view model is handed the read source, as a load does
    measure(
        "raw source of 50 MiB", [&] { model.setRawContent(std::move(read)); }, rawLoaded(big.size()));
    // The same source read while another mode shows, then the mode switched to raw and back.
    model.setViewMode(MessageViewMode::text);
    view.show(listed.back());
    QApplication::processEvents();
    big += "\r\n";
    read = big;
    model.setRawContent(std::move(read));
    QApplication::processEvents();
    measure(
        "enter raw mode (50 MiB source)", [&] { model.setViewMode(MessageViewMode::raw); },
        rawLoaded(big.size()));
    measure(
        "leave raw mode (to text)", [&] { model.setViewMode(MessageViewMode::text); }, [] { return true; });
    measure(
        "enter raw mode again (same source)", [&] { model.setViewMode(MessageViewMode::raw); },
        rawLoaded(big.size()));
    big.clear();
    big.shrink_to_fit();
    measure(
        "back to a small raw source", [&] { model.setRawContent("Subject: small\r\n\r\nbody\r\n"); },
        [&] { return !view.rawPane()->isLoading(); });

    measure(
        "one 2 MiB line without spaces", [&] { model.setRawContent(std::string(2u * 1024 * 1024, 'x')); },
        rawLoaded(2u * 1024 * 1024));
    measure(
        "one 256 KiB line (self-sized)", [&] { model.setRawContent(std::string(256u * 1024 - 16, 'y')); },
        [&] { return !view.rawPane()->isLoading(); });

    auto crowded = std::make_shared<EmailMessage>(*listed.front());
    std::string to;
    for (int i = 0; i < 2000; ++i)
        to += (i ? ", " : "") + std::string("Recipient ") + std::to_string(i) + " <r" + std::to_string(i) +
              "@example.com>";
    crowded->headers["To"] = to;
    measure(
        "header with a To of 2,000 addresses", [&] { view.header()->setMessage(crowded); },
        [] { return true; });
    return 0;
}

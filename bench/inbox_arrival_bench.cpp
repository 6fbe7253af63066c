// inbox_arrival_bench.cpp - new mail flooding the window state: capture rate, main-thread stalls,
// drains and notifications per second, resident memory; listener start and stop with idle clients.
//
// Usage: inbox_arrival_bench [--preload N] [--rate R] [--seconds S] [--connections K]
// Defaults: 100000 stored messages, 1000 messages/s for 30 s over 20 SMTP connections. The same load
// runs twice on the same store: first against the bare backend (what the headless program runs),
// then against the view model with counting stand-ins for the desktop services.
#include "BenchTiming.hpp"
#include "BenchViewModel.hpp"

#include "inbox/ListenerControl.hpp"
#include "inbox/QtMainThreadDispatcher.hpp"
#include "platform/ProcessMemory.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/EmailStorage.hpp"
#include "support/SMTPSender.hpp"
#include "support/TestTCPClient.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace postlark;
using bench::Clock;
using bench::secondsSince;

struct Options {
    int preload = 100000;
    int rate = 1000;
    int seconds = 30;
    int connections = 20;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--preload") == 0)
            options.preload = value;
        else if (std::strcmp(argv[i], "--rate") == 0)
            options.rate = value;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = value;
        else if (std::strcmp(argv[i], "--connections") == 0)
            options.connections = value;
    }
    return options;
}

/// Runs the Qt loop until `done` holds; measures the longest gap between two ticks of a 2 ms timer,
/// which is how long the main thread was busy with something else.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 elapsed = sinceTick_.restart();
            longest_ = std::max(longest_, elapsed);
        });
    }
    void runUntil(const std::function<bool()>& done) {
        sinceTick_.start();
        timer_.start();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer_.stop();
    }
    qint64 longestMilliseconds() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
};

struct LoadResult {
    int sent = 0;
    int captured = 0;
    double seconds = 0;
    qint64 longestStallMs = 0;
};

/// `connections` clients, each sending its share of `rate` messages a second for `seconds`,
/// paced by the clock; the Qt loop runs meanwhile.
LoadResult runLoad(std::uint16_t port, const Options& options) {
    std::atomic<int> sent{0};
    std::atomic<int> captured{0};
    std::atomic<int> finished{0};
    const int perConnection = options.rate * options.seconds / options.connections;
    const auto spacing = std::chrono::nanoseconds(1'000'000'000LL * options.connections / options.rate);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < options.connections; ++c)
        clients.emplace_back([&, c] {
            testing::SMTPSender sender(port);
            for (int i = 0; i < perConnection; ++i) {
                std::this_thread::sleep_until(start + spacing * i + spacing * c / options.connections);
                ++sent;
                if (sender.send("load " + std::to_string(c) + "-" + std::to_string(i)))
                    ++captured;
            }
            ++finished;
        });
    StallMeter meter;
    meter.runUntil([&] { return finished.load() == options.connections; });
    for (std::thread& client : clients)
        client.join();
    return LoadResult{sent.load(), captured.load(), secondsSince(start), meter.longestMilliseconds()};
}

void preload(EmailStorage& storage, int count) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        storage.store("From: old@example.com\r\nTo: rcpt@example.com\r\nSubject: stored " +
                          std::to_string(i) + "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\nbody\r\n",
                      "old@example.com", {"rcpt@example.com"}, "inbox");
    std::printf("preload: %d messages in %.1f s\n", count, secondsSince(start));
}

template <class T> T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
void await(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication application(argc, argv);
    const Options options = parse(argc, argv);
    const Clock::time_point benchStart = Clock::now();
    bench::BenchFolders folders;
    const std::filesystem::path root = folders.store();
    QtMainThreadDispatcher::install();

    ServerConfiguration configuration;
    configuration.port = 0;
    configuration.autoStart = false;

    // The bare backend, as the headless program runs it: the handler only counts.
    {
        InboxBackend backend(configuration, root);
        preload(backend.storage(), options.preload);
        int handled = 0;
        backend.setMessageHandler([&](const MessagePtr&) { ++handled; });
        backend.start();
        const LoadResult result = runLoad(backend.server().boundPort(), options);
        StallMeter().runUntil([&] { return handled == result.captured; });
        std::printf("[%.1f s] headless: sent %d, captured %d (%.1f/s), longest main-thread stall %lld ms\n",
                    secondsSince(benchStart), result.sent, result.captured, result.captured / result.seconds,
                    static_cast<long long>(result.longestStallMs));
        backend.stop();
    }

    // The view model on the same store.
    bench::BenchViewModel inbox(folders.path(), root, configuration, true);
    InboxViewModel& model = inbox.model;
    InboxBackend& backendRef = model.backend();
    StallMeter().runUntil([&] { return !model.isBusy(); });
    // What the first refresh loads: every stored message in memory.
    model.setMailboxes(backendRef.storage().mailboxes());
    auto listedNow = [&] {
        std::size_t count = 0;
        for (const Mailbox& mailbox : model.mailboxes())
            count += mailbox.messages.size();
        return static_cast<int>(count);
    };
    const int loadedBefore = listedNow();
    std::printf("view model: %d messages loaded, resident %.1f MiB\n", loadedBefore,
                ProcessMemory::residentBytes() / 1048576.0);
    await(model.listener().startServer());
    const std::uint16_t port = backendRef.server().boundPort();
    const LoadResult result = runLoad(port, options);
    auto listed = [&] { return listedNow() - loadedBefore; };
    const Clock::time_point settle = Clock::now();
    StallMeter tail;
    tail.runUntil([&] { return listed() >= result.captured || secondsSince(settle) > 30; });
    std::printf("view model: sent %d, captured %d (%.1f/s), listed %d, longest main-thread stall %lld ms "
                "(after the load: %lld ms)\n",
                result.sent, result.captured, result.captured / result.seconds, listed(),
                static_cast<long long>(result.longestStallMs),
                static_cast<long long>(tail.longestMilliseconds()));
    std::printf(
        "view model: %d drains (%.1f/s), %zu notifications (%.1f/s), %zu badge updates; resident %.1f MiB\n",
        inbox.sound.plays, inbox.sound.plays / result.seconds, inbox.notifier.posted().size(),
        inbox.notifier.posted().size() / result.seconds, inbox.badge.calls.size(),
        ProcessMemory::residentBytes() / 1048576.0);

    // Start and stop with idle clients connected.
    std::vector<std::unique_ptr<testing::TestTCPClient>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<testing::TestTCPClient>(port, 10));
        idle.back()->read(3); // the greeting's code: the session exists
    }
    Clock::time_point start = Clock::now();
    await(model.listener().stopServer());
    const double stopSeconds = secondsSince(start);
    idle.clear();
    start = Clock::now();
    await(model.listener().startServer());
    const double startSeconds = secondsSince(start);
    std::printf("listeners: stop with 100 idle connections %.1f ms, start %.1f ms\n", stopSeconds * 1000,
                startSeconds * 1000);
    await(model.listener().stopServer());
    std::printf("done after %.1f s\n", secondsSince(benchStart));
    return 0;
}

// waiter_bench.cpp - what pending waits cost per arrival over a large store, and how fast one arrival
// wakes them all.
//
// Usage: waiter_bench ROOT [W]   (an existing store, e.g. one kept by store_bench --keep 100000;
//                                 W pending waits per mode, default 100). Stores a few messages into ROOT.
// For each mode (include_existing false, then true): W waits for a subject no stored message has;
// then R arrivals that match none of them (CPU time of the whole process per arrival, until every
// wait has re-checked), then one that matches (wall time from the publish until all W have returned it).
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"

#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace postlark;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

constexpr int arrivals = 10;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void spinUntil(const std::atomic<int>& counter, int target) {
    while (counter.load() < target)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::string message(const std::string& subject) {
    return "From: Bench <bench@example.com>\r\nTo: <user@example.org>\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + UUID::random().string() + "@bench.example>\r\n\r\nBody text.\r\n";
}

void runMode(const std::shared_ptr<EmailStorage>& storage, int waits, bool includeExisting) {
    std::atomic<int> reads{0};
    MessageWaiter::StoreReads real = MessageWaiter::StoreReads::of(storage);
    MessageWaiter::StoreReads counted = real;
    counted.listing = [&](std::optional<std::uint64_t> since, bool withTrash) {
        auto result = real.listing(since, withTrash);
        ++reads;
        return result;
    };
    auto bus = std::make_shared<MessageArrivalBus>();
    MessageWaiter waiter(counted, bus);

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    const std::string subject = "bench arrival " + UUID::random().string().substr(0, 8);
    std::vector<std::future<MessageWaiter::Outcome>> outcomes;
    auto started = Clock::now();
    const int readsPerStart = includeExisting ? 1 : 2; // seen set (without existing) and first check
    for (int i = 0; i < waits; ++i)
        outcomes.push_back(asio::co_spawn(
            io, waiter.wait("subject:\"" + subject + "\"", 600, includeExisting), asio::use_future));
    spinUntil(reads, readsPerStart * waits);
    const double startMs = millisecondsSince(started);

    double cpu = 0;
    for (int a = 0; a < arrivals; ++a) {
        storage->store(message("unrelated " + std::to_string(a)), "bench@example.com", {"user@example.org"},
                       "inbox");
        const int before = reads.load();
        const double cpuBefore = cpuSeconds();
        bus->publish();
        spinUntil(reads, before + waits);
        // The re-checks have read the store; wait until their walks are over (the process idles).
        for (double last = cpuSeconds();;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double now = cpuSeconds();
            if (now - last < 0.005)
                break;
            last = now;
        }
        cpu += cpuSeconds() - cpuBefore;
    }

    MessagePtr match = storage->store(message(subject), "bench@example.com", {"user@example.org"}, "inbox");
    auto published = Clock::now();
    bus->publish();
    for (auto& outcome : outcomes) {
        MessagePtr found = outcome.get().message;
        if (!found || found->id != match->id)
            std::abort();
    }
    const double wakeMs = millisecondsSince(published);
    work.reset();
    loop.join();
    std::printf("include_existing %-5s  %3d waits: start %7.1f ms; CPU per non-matching arrival %7.1f ms; "
                "wake latency %7.1f ms\n",
                includeExisting ? "true" : "false", waits, startMs, cpu * 1000 / arrivals, wakeMs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: waiter_bench ROOT [WAITS]\n");
        return 2;
    }
    const int waits = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    auto storage = std::make_shared<EmailStorage>(std::filesystem::path(argv[1]));
    auto loadStart = Clock::now();
    const auto counts = storage->counts(true);
    std::printf("store: %lld messages, loaded in %.0f ms\n", static_cast<long long>(counts.total),
                millisecondsSince(loadStart));
    runMode(storage, waits, false);
    runMode(storage, waits, true);
    return 0;
}

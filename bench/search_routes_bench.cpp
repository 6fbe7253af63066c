// search_routes_bench.cpp - the search routes as users call them, over a large store: a full miss
// cold and warm on every route, the cold index load, and repeated full-text searches from 1 and 8
// clients.
//
// Usage: search_routes_bench [messages=100000] [seconds=3] [only]
// Stores the generated corpus in a fresh store under $TMPDIR (removed afterwards); with
// POSTLARK_BENCH_STORE set, in that directory instead, kept and reused by later runs. `only` runs
// the rows whose name contains it ("index load" for the load alone), for profiling one route. For each route
// the store is opened anew (its records, and so their derived texts, are new: a cold search), the
// listener started on a free loopback port, and the same missing term searched twice. The agent's
// search tool is called through its tool runner. Build in Release with -DPOSTLARK_BENCH=ON.
#include "BenchHTTPClient.hpp"
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"

#include "agent/MCPToolRunner.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/ProcessMemory.hpp"
#include "platform/TaskPool.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"
#include "store/SearchTextCache.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace postlark::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* missingTerm = "zqxjkvbwmissing";

/// The rows to run: those whose name holds this text.
std::string onlyRows;

bool rowWanted(const std::string& row) {
    return row.find(onlyRows) != std::string::npos;
}

/// User and system time of the whole process and its page faults: on a busy machine they move
/// less than the wall time, and where first touches of memory are dear (virtual machines) the faults
/// tell why a step costs what it does.
struct Usage {
    double cpuSeconds = 0;
    long faults = 0;

    static Usage now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
    }
    Usage since(const Usage& start) const { return {cpuSeconds - start.cpuSeconds, faults - start.faults}; }
};

void ingest(const fs::path& root, std::size_t count) {
    EmailStorage storage(root);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) {
                BenchMessage message = generateMessage(i);
                storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
            }
        });
    for (auto& thread : threads)
        thread.join();
}

/// A store opened anew, its index loaded; prints the load time.
std::shared_ptr<EmailStorage> openCold(const fs::path& root, bool print) {
    auto start = BenchClock::now();
    const Usage usageStart = Usage::now();
    auto storage = std::make_shared<EmailStorage>(root);
    storage->counts(false);
    const Usage used = Usage::now().since(usageStart);
    if (print)
        std::printf("cold index load: %.2f s (cpu %.1f s, %ld page faults)\n", secondsSince(start),
                    used.cpuSeconds, used.faults);
    return storage;
}

void printMiss(const std::string& route, double cold, double warm, const Usage& coldUsage,
               const Usage& warmUsage) {
    std::printf(
        "%-52s %9.3f s %9.3f s   cpu %.2f/%.2f s, cold %ld faults, resident %.0f MiB, texts %.0f MiB\n",
        route.c_str(), cold, warm, coldUsage.cpuSeconds, warmUsage.cpuSeconds, coldUsage.faults,
        static_cast<double>(ProcessMemory::residentBytes()) / (1 << 20),
        static_cast<double>(SearchTextCache::byteCount()) / (1 << 20));
}

/// Times the request twice on a freshly opened store: the first derives every record's texts.
void missOverHTTP(const fs::path& root, const std::string& route, const std::string& method,
                  const std::string& target, const std::string& body = "") {
    if (!rowWanted(route))
        return;
    auto storage = openCold(root, false);
    HTTPAPIServer server(storage);
    ServerConfiguration configuration;
    configuration.apiPort = 0;
    server.start(configuration);
    BenchConnection connection(*server.boundPort());
    double times[2];
    Usage usages[2];
    for (double& time : times) {
        auto start = BenchClock::now();
        const Usage usageStart = Usage::now();
        connection.exchange(benchRequest(method, target, body));
        time = secondsSince(start);
        usages[&time - times] = Usage::now().since(usageStart);
    }
    server.stop();
    printMiss(route, times[0], times[1], usages[0], usages[1]);
}

void missThroughTheAgent(const fs::path& root) {
    if (!rowWanted("agent search_messages"))
        return;
    auto storage = openCold(root, false);
    auto context = std::make_shared<APIContext>(storage, 1025, "1.0", nullptr, nullptr);
    MCPToolRunner runner{context, std::make_shared<MessageArrivalBus>(), [] { return std::int64_t{8025}; }};
    auto arguments = JSONValue::read(std::string(R"({"query":")") + missingTerm + "\"}");
    double times[2];
    Usage usages[2];
    for (double& time : times) {
        auto start = BenchClock::now();
        const Usage usageStart = Usage::now();
        asio::co_spawn(sharedTaskPool(), runner.run("search_messages", *arguments), asio::use_future).get();
        time = secondsSince(start);
        usages[&time - times] = Usage::now().since(usageStart);
    }
    printMiss("agent search_messages", times[0], times[1], usages[0], usages[1]);
}

/// Repeated full-text searches on one store, texts derived: a miss and a rare term.
void repeatedSearches(const fs::path& root, std::size_t messageCount, double seconds) {
    auto storage = openCold(root, false);
    HTTPAPIServer server(storage);
    ServerConfiguration configuration;
    configuration.apiPort = 0;
    server.start(configuration);
    const std::uint16_t port = *server.boundPort();
    const std::string miss = missingTerm;
    const std::string rare = "/api/v1/search?query=" + std::to_string(100000 + messageCount / 2);
    BenchConnection(port).exchange(benchRequest("GET", rare));
    std::printf("\nrepeated full-text search, %.1f s per row (after 0.3 s warm-up)\n", seconds);
    std::printf("%-52s %8s %10s %10s %12s\n", "search", "clients", "p50 ms", "p99 ms", "cpu/req ms");
    for (const auto& [name, target] : std::vector<std::pair<std::string, std::string>>{
             {"GET search, miss", "/api/v1/search?query=" + miss}, {"GET search, rare term", rare}}) {
        for (int clients : {1, 8}) {
            const Usage usageStart = Usage::now();
            RouteResult result = drive(
                port, [&](std::size_t) { return benchRequest("GET", target); }, clients, seconds);
            // The warm-up's requests are not counted: a rough figure, high by a few percent.
            const double cpuPerRequest = Usage::now().since(usageStart).cpuSeconds /
                                         static_cast<double>(std::max<std::size_t>(result.requests, 1));
            std::printf("%-52s %8d %10.1f %10.1f %12.1f\n", name.c_str(), clients,
                        percentile(result.latenciesMicros, 0.5) / 1000,
                        percentile(result.latenciesMicros, 0.99) / 1000, cpuPerRequest * 1000);
        }
    }
    server.stop();
}

void measure(const fs::path& root, std::size_t messageCount, double seconds) {
    if (rowWanted("cold index load"))
        openCold(root, true);

    std::printf("\nfull miss (\"%s\"), each route on a store opened anew\n", missingTerm);
    std::printf("%-52s %11s %11s\n", "route", "cold", "warm");
    const std::string miss = missingTerm;
    missOverHTTP(root, "GET /api/v1/search", "GET", "/api/v1/search?query=" + miss);
    missOverHTTP(root, "DELETE /api/v1/search", "DELETE", "/api/v1/search?query=" + miss);
    missOverHTTP(root, "PUT /api/v1/messages with Search", "PUT", "/api/v1/messages",
                 R"({"Search":")" + miss + R"(","Read":true})");
    missOverHTTP(root, "GET /api/v1/wait (whole walk, timeout 0)", "GET",
                 "/api/v1/wait?timeout=0&query=" + miss);
    if (rowWanted("GET /api/v1/mailboxes/")) {
        // The largest mailbox for the native route: the corpus spreads over four.
        std::string mailbox = "inbox";
        std::size_t largest = 0;
        for (const Mailbox& candidate : openCold(root, false)->mailboxes())
            if (candidate.messages.size() > largest) {
                largest = candidate.messages.size();
                mailbox = candidate.name;
            }
        missOverHTTP(root, "GET /api/v1/mailboxes/" + mailbox + "/messages?search=", "GET",
                     "/api/v1/mailboxes/" + mailbox + "/messages?search=" + miss);
    }
    missThroughTheAgent(root);

    if (rowWanted("repeated full-text search"))
        repeatedSearches(root, messageCount, seconds);
}

int run(std::size_t messageCount, double seconds, const std::string& only) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    onlyRows = only;
    const char* kept = std::getenv("POSTLARK_BENCH_STORE");
    auto root =
        kept ? fs::path(kept)
             : fs::temp_directory_path() / ("postlark-search-routes-bench-" + std::to_string(::getpid()));
    int status = 0;
    try {
        if (!kept || !fs::exists(root)) {
            fs::remove_all(root);
            auto ingestStart = BenchClock::now();
            ingest(root, messageCount);
            std::printf("stored %zu messages in %.1f s\n", messageCount, secondsSince(ingestStart));
        }
        measure(root, messageCount, seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "search_routes_bench: %s\n", error.what());
        status = 1;
    }
    if (!kept)
        fs::remove_all(root);
    return status;
}

} // namespace
} // namespace postlark::bench

int main(int argc, char** argv) {
    std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100000;
    double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    return postlark::bench::run(messages, seconds, argc > 3 ? argv[3] : "");
}

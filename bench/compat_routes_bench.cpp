// compat_routes_bench.cpp - requests per second and latency of the compatibility routes over a
// large store, on keep-alive connections.
//
// Usage: compat_routes_bench [messages=100000] [seconds=3] [connections=8]
// Stores the generated corpus in a fresh store under $TMPDIR (removed afterwards), tags 100 of
// its messages "hundred", starts the listener on a free loopback port and drives each route from
// `connections` client threads. A search's first run (its texts not yet derived) is timed on its
// own before the repeated runs. Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchHTTPClient.hpp"
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"

#include "model/ServerConfiguration.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace postlark::bench {
namespace {

namespace fs = std::filesystem;

struct Route {
    std::string name;
    std::function<std::string(std::size_t)> request;
};

void report(const std::string& name, const RouteResult& result, double seconds) {
    std::printf("%-58s %9.0f %10.0f %10.0f %10.0f %10zu\n", name.c_str(),
                static_cast<double>(result.requests) / seconds, percentile(result.latenciesMicros, 0.5),
                percentile(result.latenciesMicros, 0.99),
                result.latenciesMicros.empty() ? 0.0 : result.latenciesMicros.back(),
                result.requests ? result.bodyBytes / result.requests : 0);
}

/// One request on its own connection, timed: a search's first run derives every record's texts.
void timeOnce(std::uint16_t port, const std::string& name, const std::string& target) {
    BenchConnection connection(port);
    auto start = BenchClock::now();
    std::size_t bytes = connection.exchange(benchRequest("GET", target));
    std::printf("%-58s %9s %10.0f %10s %10s %10zu\n", name.c_str(), "once", secondsSince(start) * 1e6, "", "",
                bytes);
}

int run(std::size_t messageCount, double seconds, int connections) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    auto root = fs::temp_directory_path() / ("postlark-compat-routes-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    int status = 0;
    try {
        auto storage = std::make_shared<EmailStorage>(root);
        auto ingestStart = BenchClock::now();
        for (std::size_t i = 0; i < messageCount; ++i) {
            BenchMessage message = generateMessage(i);
            MessagePtr stored =
                storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
            if (i % (messageCount / 100 ? messageCount / 100 : 1) == 0)
                storage->setTags(*stored, {"hundred"});
        }
        std::printf("stored %zu messages in %.1f s\n", messageCount, secondsSince(ingestStart));

        HTTPAPIServer server(storage);
        server.setSMTPRunningProvider([] { return true; });
        ServerConfiguration configuration;
        configuration.apiPort = 0;
        server.start(configuration);
        const std::uint16_t port = *server.boundPort();

        // A subject number occurs in one message; "invoice" is one of 48 words of every text.
        const std::string rare = "/api/v1/search?query=" + std::to_string(100000 + messageCount / 2);
        const std::string common = "/api/v1/search?query=invoice";
        std::printf("\n%d keep-alive connections, %.1f s per route (after 0.3 s warm-up)\n", connections,
                    seconds);
        std::printf("%-58s %9s %10s %10s %10s %10s\n", "route", "req/s", "p50 us", "p99 us", "max us",
                    "body B");
        timeOnce(port, "GET search, rare term, first run", rare);
        timeOnce(port, "GET search, common term, first run", common);

        auto get = [](std::string target) {
            return [target](std::size_t) { return benchRequest("GET", target); };
        };
        const std::vector<Route> routes = {
            {"GET messages (page of 50)", get("/api/v1/messages")},
            {"GET search, rare term, repeated", get(rare)},
            {"GET search, common term, repeated (page of 50)", get(common)},
            {"GET info", get("/api/v1/info")},
            {"GET tags", get("/api/v1/tags")},
            {"GET message/latest", get("/api/v1/message/latest")},
            {"PUT messages, Search matching 100 (read flag flips)",
             [](std::size_t i) {
                 return benchRequest("PUT", "/api/v1/messages",
                                     std::string(R"({"Search":"tag:hundred","Read":)") +
                                         (i % 2 ? "true" : "false") + "}");
             }},
        };
        for (const Route& route : routes)
            report(route.name, drive(port, route.request, connections, seconds), seconds);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compat_routes_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(root);
    return status;
}

} // namespace
} // namespace postlark::bench

int main(int argc, char** argv) {
    std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100000;
    double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    int connections = argc > 3 ? std::stoi(argv[3]) : 8;
    return postlark::bench::run(messages, seconds, connections);
}

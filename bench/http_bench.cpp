// http_bench.cpp - requests per second and latency of the HTTP API over keep-alive connections.
//
// Usage: http_bench [messages=10000] [seconds=3] [connections=8]
// Stores the generated corpus in a fresh store under $TMPDIR (removed afterwards), starts the
// listener on a free loopback port and drives each route from `connections` client threads, each
// holding one keep-alive connection and sending its next request when the previous answer is in.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchHTTPClient.hpp"
#include "BenchMessages.hpp"

#include "server/HTTPAPIServer.hpp"
#include "model/ServerConfiguration.hpp"
#include "store/EmailStorage.hpp"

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

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using postlark::bench::drive;
using postlark::bench::percentile;

} // namespace

int main(int argc, char** argv) {
    // Positional arguments in the order messages, seconds, connections; a missing one takes its
    // default.
    std::size_t messageCount = argc > 1 ? std::stoul(argv[1]) : 10000;
    double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    int connections = argc > 3 ? std::stoi(argv[3]) : 8;

    // The folder name carries the process id, and any folder left with that name is removed before
    // storing.
    auto root = fs::temp_directory_path() / ("postlark-http-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Any std::exception from storing, serving or driving sets status 1; the folder is removed in
    // either case.
    int status = 0;
    try {
        auto storage = std::make_shared<postlark::EmailStorage>(root);
        auto ingestStart = Clock::now();
        std::vector<std::string> ids;
        ids.reserve(messageCount);
        for (std::size_t i = 0; i < messageCount; ++i) {
            auto message = postlark::bench::generateMessage(i);
            // Ids are kept in generation order for the message route, which picks one by request
            // index.
            ids.push_back(
                storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox)
                    ->id.string());
        }
        // The ingest time covers both generating and storing each message.
        double ingestSeconds = std::chrono::duration<double>(Clock::now() - ingestStart).count();
        std::printf("stored %zu messages in %.1f s\n", messageCount, ingestSeconds);
        for (const auto& mailbox : storage->mailboxes())
            std::printf("  mailbox %-12s %zu messages\n", mailbox.name.c_str(), mailbox.messages.size());

        postlark::HTTPAPIServer server(storage);
        // The provider always answers true, so the status route reports the SMTP listener as
        // running.
        server.setSMTPRunningProvider([] { return true; });
        postlark::ServerConfiguration configuration;
        // Port 0 lets the system pick a free port; the actual one is read from boundPort after
        // start.
        configuration.apiPort = 0;
        server.start(configuration);
        auto port = *server.boundPort();

        // Each route pairs the printed name with a function from the request index to the request
        // target.
        struct Route {
            const char* name;
            std::function<std::string(std::size_t)> target;
        };
        const Route routes[] = {
            {"GET /api/v1/status", [](std::size_t) { return std::string("/api/v1/status"); }},
            {"GET /api/v1/messages/{id}",
             [&](std::size_t i) { return "/api/v1/messages/" + ids[i % ids.size()]; }},
            {"GET /api/v1/mailboxes", [](std::size_t) { return std::string("/api/v1/mailboxes"); }},
            {"GET /api/v1/mailboxes/inbox/messages?limit=50",
             [](std::size_t) { return std::string("/api/v1/mailboxes/inbox/messages?limit=50"); }},
            {"GET /api/v1/mailboxes/inbox/messages (all)",
             [](std::size_t) { return std::string("/api/v1/mailboxes/inbox/messages"); }},
            {"GET /api/v1/mailboxes/inbox/messages?search=invoice%20payment",
             [](std::size_t) {
                 return std::string("/api/v1/mailboxes/inbox/messages?search=invoice%20payment");
             }},
        };
        std::printf("\n%d keep-alive connections, %.1f s per route (after 0.3 s warm-up)\n", connections,
                    seconds);
        std::printf("%-62s %10s %9s %9s %9s %9s %10s\n", "route", "req/s", "p50 us", "p90 us", "p99 us",
                    "max us", "body B");
        // Each route is driven over `connections` keep-alive connections for `seconds`.
        for (const auto& route : routes) {
            auto result = drive(
                port, [&](std::size_t i) { return postlark::bench::benchRequest("GET", route.target(i)); },
                connections, seconds);
            // The req/s column divides by the configured seconds, not the measured time; the max
            // column is the last latency entry, and body B is the mean body size in whole bytes, 0
            // when no request was counted.
            std::printf("%-62s %10.0f %9.0f %9.0f %9.0f %9.0f %10zu\n", route.name,
                        static_cast<double>(result.requests) / seconds,
                        percentile(result.latenciesMicros, 0.5), percentile(result.latenciesMicros, 0.9),
                        percentile(result.latenciesMicros, 0.99),
                        result.latenciesMicros.empty() ? 0.0 : result.latenciesMicros.back(),
                        result.requests ? result.bodyBytes / result.requests : 0);
        }
        // The listener stops before the store folder is removed below.
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "http_bench: %s\n", error.what());
        status = 1;
    }
    // Runs after the try block, whether or not an exception was caught.
    fs::remove_all(root);
    return status;
}

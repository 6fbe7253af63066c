// check_routes_bench.cpp - GET /api/v1/status latency, idle and while live link checks hang.
//
// Usage: check_routes_bench [hanging=20] [seconds=3]
// Starts the listener over a temporary store holding one message that links to a local server
// which accepts and never answers. The compatibility routes' link checker is swapped for one that
// may reach that server (60 s per request), so each GET .../link-check?live=1 stays pending. The
// status route is measured from 1 and 4 keep-alive connections, first with nothing pending, then
// with `hanging` live checks waiting. Build in Release with -DPOSTLARK_BENCH=ON.
#include "../tests/e2e/HTTPTestClient.hpp"
#include "../tests/support/LocalHTTPServer.hpp"

#include "checks/CurlGlobal.hpp"
#include "checks/LinkChecker.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/TaskPool.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using postlark::testing::httpRequest;
using postlark::testing::HTTPTestConnection;

struct Latencies {
    std::size_t requests = 0;
    std::vector<double> micros;
};

/// `connections` threads, each sending GET /api/v1/status on its own keep-alive connection as soon
/// as the previous answer is in, for `seconds` after a 0.3 s warm-up.
Latencies measureStatus(std::uint16_t port, int connections, double seconds) {
    std::vector<Latencies> perThread(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    const auto warmUpEnd = Clock::now() + std::chrono::milliseconds(300);
    const auto end =
        warmUpEnd + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const std::string request = httpRequest("GET", "/api/v1/status", port);
    for (auto& mine : perThread)
        threads.emplace_back([&] {
            HTTPTestConnection connection(port);
            for (auto start = Clock::now(); start < end; start = Clock::now()) {
                connection.send(request);
                auto response = connection.read();
                if (!response || response->status != 200) {
                    std::fprintf(stderr, "status request failed\n");
                    return;
                }
                if (start < warmUpEnd)
                    continue;
                mine.requests += 1;
                mine.micros.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        });
    for (auto& thread : threads)
        thread.join();
    Latencies total;
    for (auto& part : perThread) {
        total.requests += part.requests;
        total.micros.insert(total.micros.end(), part.micros.begin(), part.micros.end());
    }
    std::sort(total.micros.begin(), total.micros.end());
    return total;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

void printRow(const char* label, int connections, double seconds, const Latencies& result) {
    std::printf("%-28s %5d %10.0f %9.0f %9.0f %9.0f\n", label, connections,
                static_cast<double>(result.requests) / seconds, percentile(result.micros, 0.5),
                percentile(result.micros, 0.99), result.micros.empty() ? 0.0 : result.micros.back());
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t hanging = argc > 1 ? std::stoul(argv[1]) : 20;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    namespace fs = std::filesystem;
    using namespace postlark;

    initializeCurl();
    const fs::path root = fs::temp_directory_path() / ("postlark-check-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    {
        auto silent = std::make_unique<LocalHTTPServer>(
            [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply::silent(); });
        const std::string host = "silent.postlark.dev:" + std::to_string(silent->port());
        LinkChecker checker(LinkChecker::Options{
            [port = silent->port()](const sockaddr& address) { return !isLoopbackPort(address, port); },
            std::chrono::seconds(60),
            {host + ":127.0.0.1"}});
        LinkChecker::replaceShared(&checker);

        auto storage = std::make_shared<EmailStorage>(root);
        const std::string id =
            storage
                ->store("From: a@example.test\r\nTo: b@example.test\r\nSubject: Links\r\n\r\n"
                        "Visit http://" +
                            host + "/page\r\n",
                        "a@example.test", {"b@example.test"}, "inbox")
                ->id.string();
        HTTPAPIServer server(storage);
        ServerConfiguration configuration;
        configuration.apiPort = 0;
        server.start(configuration);
        const std::uint16_t port = *server.boundPort();

        std::printf("task pool threads: %u; %zu live link checks against a silent server\n\n",
                    std::max(4u, std::thread::hardware_concurrency()), hanging);
        std::printf("%-28s %5s %10s %9s %9s %9s\n", "GET /api/v1/status", "conns", "req/s", "p50 us",
                    "p99 us", "max us");
        for (int connections : {1, 4})
            printRow("idle", connections, seconds, measureStatus(port, connections, seconds));

        std::vector<std::unique_ptr<HTTPTestConnection>> pending;
        const std::string check = httpRequest("GET", "/api/v1/message/" + id + "/link-check?live=1", port);
        for (std::size_t i = 0; i < hanging; ++i) {
            pending.push_back(std::make_unique<HTTPTestConnection>(port));
            pending.back()->send(check);
        }
        silent->waitForConnections(hanging);
        for (int connections : {1, 4})
            printRow("with checks hanging", connections, seconds, measureStatus(port, connections, seconds));

        // Closing the silent server fails every pending check at once; each answers 200 with its row.
        const auto released = Clock::now();
        silent.reset();
        std::size_t answered = 0;
        for (auto& connection : pending) {
            auto response = connection->read();
            answered += response && response->status == 200 ? 1 : 0;
        }
        std::printf("\n%zu of %zu hanging checks answered 200 within %.1f ms of the server closing\n",
                    answered, hanging,
                    std::chrono::duration<double, std::milli>(Clock::now() - released).count());
        server.stop();
        LinkChecker::replaceShared(nullptr);
    }
    fs::remove_all(root);
    return 0;
}

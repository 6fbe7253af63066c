// http_bench.cpp - requests per second and latency of the HTTP API over keep-alive connections.
//
// Usage: http_bench [messages=10000] [seconds=3] [connections=8]
// Stores the generated corpus in a fresh store under $TMPDIR (removed afterwards), starts the
// listener on a free loopback port and drives each route from `connections` client threads, each
// holding one keep-alive connection and sending its next request when the previous answer is in.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"

#include "server/HTTPAPIServer.hpp"
#include "model/ServerConfiguration.hpp"
#include "store/EmailStorage.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

/// One keep-alive connection that sends a GET and reads the answer framed by Content-Length.
class Connection {
public:
    explicit Connection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~Connection() { ::close(fd_); }

    /// Sends the request and returns the size of the answer's body; throws when the answer is not 200.
    std::size_t get(const std::string& request) {
        for (std::size_t sent = 0; sent < request.size();) {
            auto n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
        std::size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            fill();
        if (buffer_.compare(0, 12, "HTTP/1.1 200") != 0)
            throw std::runtime_error("unexpected answer: " + buffer_.substr(0, buffer_.find("\r\n")));
        auto lengthAt = buffer_.find("Content-Length: ");
        std::size_t length = std::stoul(buffer_.substr(lengthAt + 16));
        while (buffer_.size() < headEnd + 4 + length)
            fill();
        buffer_.erase(0, headEnd + 4 + length);
        return length;
    }

private:
    void fill() {
        char chunk[1 << 16];
        auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            throw std::runtime_error("connection closed");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }

    int fd_ = -1;
    std::string buffer_;
};

struct RouteResult {
    std::size_t requests = 0;
    std::size_t bodyBytes = 0;
    std::vector<double> latenciesMicros;
};

/// Drives one route: `connections` threads, `seconds` of measured time after a short warm-up.
RouteResult drive(std::uint16_t port, const std::function<std::string(std::size_t)>& target, int connections,
                  double seconds) {
    std::vector<RouteResult> perThread(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    auto warmUpEnd = Clock::now() + std::chrono::milliseconds(300);
    auto end =
        warmUpEnd + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto& mine = perThread[static_cast<std::size_t>(t)];
            Connection connection(port);
            for (std::size_t i = static_cast<std::size_t>(t) * 7919;; ++i) {
                std::string request = "GET " + target(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                auto start = Clock::now();
                if (start >= end)
                    break;
                std::size_t bytes = connection.get(request);
                auto done = Clock::now();
                if (start < warmUpEnd)
                    continue;
                mine.requests += 1;
                mine.bodyBytes += bytes;
                mine.latenciesMicros.push_back(
                    std::chrono::duration<double, std::micro>(done - start).count());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    RouteResult total;
    for (auto& part : perThread) {
        total.requests += part.requests;
        total.bodyBytes += part.bodyBytes;
        total.latenciesMicros.insert(total.latenciesMicros.end(), part.latenciesMicros.begin(),
                                     part.latenciesMicros.end());
    }
    std::sort(total.latenciesMicros.begin(), total.latenciesMicros.end());
    return total;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

} // namespace

int main(int argc, char** argv) {
    std::size_t messageCount = argc > 1 ? std::stoul(argv[1]) : 10000;
    double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    int connections = argc > 3 ? std::stoi(argv[3]) : 8;

    auto root = fs::temp_directory_path() / ("postlark-http-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    int status = 0;
    try {
        auto storage = std::make_shared<postlark::EmailStorage>(root);
        auto ingestStart = Clock::now();
        std::vector<std::string> ids;
        ids.reserve(messageCount);
        for (std::size_t i = 0; i < messageCount; ++i) {
            auto message = postlark::bench::generateMessage(i);
            ids.push_back(
                storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox)
                    ->id.string());
        }
        double ingestSeconds = std::chrono::duration<double>(Clock::now() - ingestStart).count();
        std::printf("stored %zu messages in %.1f s\n", messageCount, ingestSeconds);
        for (const auto& mailbox : storage->mailboxes())
            std::printf("  mailbox %-12s %zu messages\n", mailbox.name.c_str(), mailbox.messages.size());

        postlark::HTTPAPIServer server(storage);
        server.setSMTPRunningProvider([] { return true; });
        postlark::ServerConfiguration configuration;
        configuration.apiPort = 0;
        server.start(configuration);
        auto port = *server.boundPort();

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
        for (const auto& route : routes) {
            auto result = drive(port, route.target, connections, seconds);
            std::printf("%-62s %10.0f %9.0f %9.0f %9.0f %9.0f %10zu\n", route.name,
                        static_cast<double>(result.requests) / seconds,
                        percentile(result.latenciesMicros, 0.5), percentile(result.latenciesMicros, 0.9),
                        percentile(result.latenciesMicros, 0.99),
                        result.latenciesMicros.empty() ? 0.0 : result.latenciesMicros.back(),
                        result.requests ? result.bodyBytes / result.requests : 0);
        }
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "http_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(root);
    return status;
}

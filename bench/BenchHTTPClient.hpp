// BenchHTTPClient.hpp - keep-alive HTTP load over loopback for the benchmarks: one connection per
// client thread, requests per second and latency percentiles.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace postlark::bench {

using BenchClock = std::chrono::steady_clock;

/// One keep-alive connection that sends a request and reads the answer framed by Content-Length.
class BenchConnection {
public:
    explicit BenchConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~BenchConnection() { ::close(fd_); }
    BenchConnection(const BenchConnection&) = delete;
    BenchConnection& operator=(const BenchConnection&) = delete;

    /// Sends the whole request and returns the size of the answer's body; throws when the answer
    /// is not 200.
    std::size_t exchange(const std::string& request) {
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

/// A request with Host set; a Content-Length when there is a body.
inline std::string benchRequest(const std::string& method, const std::string& target,
                                const std::string& body = {}) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

struct RouteResult {
    std::size_t requests = 0;
    std::size_t bodyBytes = 0;
    std::vector<double> latenciesMicros; ///< sorted
};

/// Drives one route: `connections` threads, each with one keep-alive connection sending its next
/// request when the previous answer is in; `seconds` of measured time after a short warm-up.
/// `request(i)` gives the i-th request's bytes.
inline RouteResult drive(std::uint16_t port, const std::function<std::string(std::size_t)>& request,
                         int connections, double seconds) {
    std::vector<RouteResult> perThread(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    auto warmUpEnd = BenchClock::now() + std::chrono::milliseconds(300);
    auto end =
        warmUpEnd + std::chrono::duration_cast<BenchClock::duration>(std::chrono::duration<double>(seconds));
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto& mine = perThread[static_cast<std::size_t>(t)];
            BenchConnection connection(port);
            for (std::size_t i = static_cast<std::size_t>(t) * 7919;; ++i) {
                std::string bytes = request(i);
                auto start = BenchClock::now();
                if (start >= end)
                    break;
                std::size_t size = connection.exchange(bytes);
                auto done = BenchClock::now();
                if (start < warmUpEnd)
                    continue;
                mine.requests += 1;
                mine.bodyBytes += size;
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

inline double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

} // namespace postlark::bench

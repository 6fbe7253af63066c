// BenchHTTPClient.hpp - keep-alive HTTP load from client threads, with latency percentiles, for the
// benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace postlark::bench {

/// One keep-alive connection to the loopback port that sends whole requests and reads answers
/// framed by Content-Length.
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

    /// Sends the request and returns the size of the answer's body; throws when the answer is not 200.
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

struct DriveResult {
    std::size_t requests = 0;
    std::size_t bodyBytes = 0;
    /// Sorted ascending.
    std::vector<double> latenciesMicros;
};

/// `connections` threads, each on its own keep-alive connection, send `request(i)` one after
/// another for `seconds` of measured time after a 0.3 s warm-up.
inline DriveResult drive(std::uint16_t port, const std::function<std::string(std::size_t)>& request,
                         int connections, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::vector<DriveResult> perThread(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    auto warmUpEnd = Clock::now() + std::chrono::milliseconds(300);
    auto end =
        warmUpEnd + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto& mine = perThread[static_cast<std::size_t>(t)];
            BenchConnection connection(port);
            for (std::size_t i = static_cast<std::size_t>(t) * 7919;; ++i) {
                std::string wire = request(i);
                auto start = Clock::now();
                if (start >= end)
                    break;
                std::size_t bytes = connection.exchange(wire);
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
    DriveResult total;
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
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

} // namespace postlark::bench

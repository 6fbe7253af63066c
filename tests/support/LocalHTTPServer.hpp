// LocalHTTPServer.hpp - a small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks that fetch.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace postlark {

/// Whether `address` is 127.0.0.1 on `port`: for link-checker guards that let one local server through.
inline bool isLoopbackPort(const sockaddr& address, std::uint16_t port) {
    if (address.sa_family != AF_INET)
        return false;
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    return ntohl(ipv4.sin_addr.s_addr) == INADDR_LOOPBACK && ntohs(ipv4.sin_port) == port;
}

/// Listens on an ephemeral port of 127.0.0.1. One thread accepts; each connection gets a thread that
/// reads one request head, answers it as the route says and closes ("Connection: close"). Counts
/// connections, logs requests as "METHOD target" and counts the bytes written for endless bodies.
/// The destructor stops the server: it wakes every connection thread and joins them all.
class LocalHTTPServer {
public:
    struct Request {
        std::string method;
        std::string target;
    };

    struct Reply {
        /// answer: status line, headers, body (not for HEAD); silent: never answers, holds the
        /// connection until the peer or the server closes it; endless: 200 with a body that never ends.
        enum class Kind { answer, silent, endless };
        Kind kind = Kind::answer;
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        static Reply withStatus(int status, std::string body = {}) {
            return {Kind::answer, status, {}, std::move(body)};
        }
        static Reply redirect(int status, std::string location) {
            return {Kind::answer, status, {{"Location", std::move(location)}}, "moved"};
        }
        static Reply silent() { return {Kind::silent, 0, {}, {}}; }
        static Reply endless() { return {Kind::endless, 200, {}, {}}; }
    };

    using Route = std::function<Reply(const Request&)>;

    explicit LocalHTTPServer(Route route) : route_(std::move(route)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LocalHTTPServer() { stop(); }
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    std::uint16_t port() const { return port_; }

    std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::uint64_t endlessBytesSent() const { return endlessBytes_.load(); }

    /// Blocks until at least `count` connections have been accepted.
    void waitForConnections(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return connections_ >= count; });
    }
    /// Blocks until every accepted connection has been closed.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_.empty(); });
    }

    /// Closes the listener and every open connection, then joins the threads. Idempotent.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            stopping_ = true;
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        for (Worker& worker : workers_)
            worker.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        bool done = false; // guarded by mutex_
    };

    void acceptLoop() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(mutex_);
            reapFinishedWorkers();
            if (fd < 0 || stopping_) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            ++connections_;
            open_.insert(fd);
            Worker& worker = workers_.emplace_back();
            worker.thread = std::thread([this, fd, &worker] { serve(fd, worker); });
            changed_.notify_all();
        }
    }

    // Called with mutex_ held.
    void reapFinishedWorkers() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();
            it = workers_.erase(it);
        }
    }

    void serve(int fd, Worker& worker) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        if (head.find("\r\n\r\n") != std::string::npos)
            answer(fd, parse(head));
        std::lock_guard lock(mutex_);
        open_.erase(fd);
        ::close(fd);
        worker.done = true;
        changed_.notify_all();
    }

    static Request parse(const std::string& head) {
        std::size_t methodEnd = head.find(' ');
        std::size_t targetEnd = head.find(' ', methodEnd + 1);
        return {head.substr(0, methodEnd), head.substr(methodEnd + 1, targetEnd - methodEnd - 1)};
    }

    void answer(int fd, const Request& request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request.method + " " + request.target);
        }
        Reply reply = route_(request);
        if (reply.kind == Reply::Kind::silent) {
            char ignored[256];
            while (::recv(fd, ignored, sizeof ignored, 0) > 0) {
            }
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        if (reply.kind == Reply::Kind::answer)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "\r\n";
        if (reply.kind == Reply::Kind::answer && request.method != "HEAD")
            out += reply.body;
        if (!sendAll(fd, out) || reply.kind != Reply::Kind::endless)
            return;
        const std::string chunk(64 * 1024, 'x');
        while (sendAll(fd, chunk))
            endlessBytes_ += chunk.size();
    }

    static bool sendAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            ssize_t wrote = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    Route route_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t connections_ = 0;
    std::set<int> open_;
    std::vector<std::string> requests_;
    std::list<Worker> workers_;
    std::atomic<std::uint64_t> endlessBytes_{0};
};

} // namespace postlark

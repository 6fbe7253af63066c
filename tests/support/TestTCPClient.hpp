// TestTCPClient.hpp - a blocking loopback TCP client for tests that speak to a real listener.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace postlark::testing {

/// Connects to 127.0.0.1:port; every receive times out after `receiveTimeoutSeconds`, so a missing
/// answer fails a test instead of hanging it.
class TestTCPClient {
public:
    explicit TestTCPClient(std::uint16_t port, int receiveTimeoutSeconds = 120) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "socket");
        timeval timeout{receiveTimeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(fd_);
            throw std::system_error(error, std::generic_category(), "connect");
        }
    }
    ~TestTCPClient() { ::close(fd_); }
    TestTCPClient(const TestTCPClient&) = delete;
    TestTCPClient& operator=(const TestTCPClient&) = delete;

    /// Writes everything; false when the peer has gone.
    bool trySend(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    /// Reads once more into the buffer; false at the end of the stream, an error or the timeout.
    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffered_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    /// Exactly `count` bytes, or fewer when the peer closes or the timeout passes.
    std::string read(std::size_t count) {
        while (buffered_.size() < count && fill()) {
        }
        const std::size_t n = std::min(count, buffered_.size());
        std::string out = buffered_.substr(0, n);
        buffered_.erase(0, n);
        return out;
    }

    /// Whether the peer has closed the connection (after everything it sent was read).
    bool peerClosed() { return buffered_.empty() && !fill(); }

    /// Ends the sending direction, as a client that leaves does; its receiving side stays open.
    void shutdownSending() { ::shutdown(fd_, SHUT_WR); }

    /// Whether the peer ended the stream with nothing unread before it; false on bytes, a reset or
    /// the time-out.
    bool endsStream() {
        char byte;
        return buffered_.empty() && ::recv(fd_, &byte, 1, 0) == 0;
    }

    /// Bytes received and not taken yet.
    std::string& buffered() { return buffered_; }

private:
    int fd_ = -1;
    std::string buffered_;
};

} // namespace postlark::testing

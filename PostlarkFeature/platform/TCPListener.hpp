// TCPListener.hpp - one listening TCP socket: bind, accept loop, connection registry, cap and stop.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace postlark {

/// The listener skeleton of both protocol servers. It resolves and binds one address, runs one
/// event loop per thread, spreads accepted connections over the loops in turn, keeps a registry of
/// the live connections and stops with one rule: stop accepting, cancel and close every connection,
/// then wait until the loops run out of work (so work a connection handed to the task pool, such
/// as a store under way, comes back and finishes first).
///
/// Beyond `maxConnections` live connections a new one gets `refusal` and is closed, so a flood of
/// idle sockets cannot use up the descriptors the store needs.
///
/// Construction binds (throwing), `start` and `stop` are called from one controlling thread;
/// `port` and `connectionCount` from any. Exceptions that escape a connection or the accept loop
/// are logged with the listener's name.
class TCPListener {
public:
    using Socket = asio::ip::tcp::socket;

    /// What the listener needs of a connection.
    class Connection {
    public:
        virtual ~Connection() = default;
        /// Serves the connection to its end; spawned on the socket's executor.
        virtual asio::awaitable<void> run() = 0;
        /// Ends the connection; called on the connection's executor.
        virtual void close() = 0;
    };
    using ConnectionFactory = std::function<std::shared_ptr<Connection>(Socket)>;

    struct Settings {
        /// Names the listener in log lines ("SMTP", "HTTP API").
        std::string name;
        std::string address;
        std::int64_t port = 0;
        std::size_t threads = 1;
        std::size_t maxConnections = 1000;
        /// The bytes a connection over the cap receives before it is closed.
        std::string refusal;
        int backlog = 256;
    };

    /// Resolves `address` (numeric service) and binds. Throws std::system_error: invalid_argument
    /// for a port outside 0-65535, the resolver's error (host_not_found for an empty answer), or
    /// the bind's (address_in_use for a taken port).
    TCPListener(Settings settings, ConnectionFactory factory);
    /// Stops.
    ~TCPListener();
    TCPListener(const TCPListener&) = delete;
    TCPListener& operator=(const TCPListener&) = delete;

    /// Starts the loops and the accept loop.
    void start();
    /// Stops accepting, cancels and closes every connection and waits for the loops to end.
    void stop();

    /// The bound port.
    std::uint16_t port() const { return port_; }
    std::size_t connectionCount() const;

private:
    struct Entry {
        std::weak_ptr<Connection> connection;
        std::shared_ptr<asio::cancellation_signal> cancel;
        asio::any_io_executor executor;
    };

    asio::awaitable<void> acceptConnections();
    void refuse(Socket socket);
    void logFailure(std::string_view what, std::exception_ptr failure) const;

    Settings settings_;
    ConnectionFactory factory_;
    // Declared first so that it is destroyed last: the acceptor and sockets belong to these loops.
    std::vector<std::unique_ptr<asio::io_context>> loops_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
    std::optional<asio::ip::tcp::acceptor> acceptor_;
    std::vector<std::thread> threads_;
    std::uint16_t port_ = 0;

    mutable std::mutex lock_;
    bool closing_ = false;
    std::uint64_t nextID_ = 0;
    std::unordered_map<std::uint64_t, Entry> connections_;
    std::shared_ptr<std::atomic<int>> refusing_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace postlark

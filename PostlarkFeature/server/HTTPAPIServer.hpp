// HTTPAPIServer.hpp - the optional local HTTP API listener over the store and the arrival bus.
#pragma once

#include "api/HTTPAPISession.hpp"
#include "model/ServerConfiguration.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace postlark {

class EmailStorage;
class MessageArrivalBus;

/// The HTTP/1.1 listener that serves the captured mail: the native routes, the compatibility
/// routes and the agent endpoint with its wait route, all behind the access policy. One event-loop
/// thread parses, checks and writes; route work runs on the shared task pool.
///
/// The server is handed the process-wide arrival bus (`arrivals`) and keeps it across starts and
/// stops; a server built without one makes its own, which only `publishArrival` feeds. Each start builds a
/// fresh object graph (two `APIContext`s, the router, the agent endpoint with a new session store and waiter,
/// the access policy), so deletion counters, uptimes and agent sessions begin again after a restart.
/// `appVersion`, `smtpRunningProvider` and `onDataChanged` are captured by a start; a later change takes
/// effect at the next start.
///
/// Beyond `maxConnections` live connections a new client gets 503 and is closed. Stopping cancels
/// what the connections await, so pending waits end at once.
///
/// All members may be called from any thread except the event-loop thread itself.
class HTTPAPIServer {
public:
    explicit HTTPAPIServer(std::shared_ptr<EmailStorage> storage,
                           std::shared_ptr<MessageArrivalBus> arrivals = nullptr);
    /// Stops the listener.
    ~HTTPAPIServer();

    HTTPAPIServer(const HTTPAPIServer&) = delete;
    HTTPAPIServer& operator=(const HTTPAPIServer&) = delete;

    /// Binds `apiBindAddress`:`apiPort` and serves, returning once the socket is bound; returns at
    /// once when already running. Throws `HTTPAPIServerError` for a non-loopback address without a
    /// token (also while running), or the resolution or bind error (`std::system_error`;
    /// invalid_argument for a port outside 0-65535), after which the server is stopped again.
    void start(const ServerConfiguration& configuration);
    /// Closes the listening socket, cancels and closes every connection and ends the event-loop
    /// thread once route work still on the task pool has come back (pending waits end at once).
    void stop();

    bool isRunning() const;
    /// The port of the listening socket; absent when not bound.
    std::optional<std::uint16_t> boundPort() const;

    /// Wakes every pending wait (the same as `arrivals()->publish()`).
    void publishArrival();
    const std::shared_ptr<MessageArrivalBus>& arrivals() const { return arrivals_; }
    const std::shared_ptr<EmailStorage>& storage() const { return storage_; }

    /// The application's version until set.
    void setAppVersion(std::string version);
    std::string appVersion() const;
    /// Answers whether the SMTP listener runs; must be safe to call from any thread.
    void setSMTPRunningProvider(std::function<bool()> provider);
    /// Called after the API changed stored mail; must be safe to call from any thread.
    void setOnDataChanged(std::function<void()> hook);
    /// The connection cap and the connection time-outs of the next start (tests lower them).
    void setLimits(std::size_t maxConnections, HTTPAPISession::Timeouts timeouts);

    /// Concurrent connections served; more are refused.
    static constexpr std::size_t defaultMaxConnections = 1000;

private:
    struct ListenerState;

    std::shared_ptr<EmailStorage> storage_;
    std::shared_ptr<MessageArrivalBus> arrivals_;
    std::shared_ptr<ListenerState> state_;

    /// Serialises start and stop, so a stop never overlaps a start still binding.
    std::mutex lifecycle_;
    std::unique_ptr<TCPListener> listener_;

    mutable std::mutex hooksLock_;
    std::string appVersion_;
    std::size_t maxConnections_ = defaultMaxConnections;
    HTTPAPISession::Timeouts timeouts_;
    std::function<bool()> smtpRunningProvider_;
    std::function<void()> onDataChanged_;
};

} // namespace postlark

// SMTPServer.hpp - the SMTP capture listener: listening socket, event-loop threads, arrival hook.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/TCPListener.hpp"
#include "smtp/SMTPSession.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace postlark {

class EmailStorage;

/// Accepts SMTP connections on the configured address and port and stores every complete message
/// in the shared `EmailStorage`, on a `TCPListener` with one event loop per online processor;
/// each `SMTPSession` stays on its loop, so its callbacks never hop threads. Store calls run on the
/// shared task pool side by side (the store serialises only their last step).
///
/// `start` and `stop` are called from the main thread and return when done. The listener outlives
/// its connections: `stop` (also run by the destructor) closes them and waits for their threads,
/// including any store call already under way. Beyond `maxConnections` live connections a new
/// client hears "421 Too many connections" and is closed.
class SMTPServer {
public:
    using MessageHook = std::function<void(const MessagePtr&)>;

    /// Concurrent connections served; more are refused.
    static constexpr std::size_t defaultMaxConnections = 1000;

    explicit SMTPServer(std::shared_ptr<EmailStorage> storage);
    ~SMTPServer();
    SMTPServer(const SMTPServer&) = delete;
    SMTPServer& operator=(const SMTPServer&) = delete;

    /// Listens on `configuration.bindAddress` (first answer of the resolver) and `configuration.port`;
    /// returns once the socket listens. Does nothing while running (the new configuration is not
    /// applied). Throws std::system_error with the resolver's or the bind's error (invalid_argument
    /// for a port outside 0-65535); the listener is then left stopped and can be started again.
    /// Port 0 picks a free port (see `boundPort`).
    void start(const ServerConfiguration& configuration);
    /// Stops listening, closes every connection and ends the threads. Does nothing when stopped.
    void stop();

    bool isRunning() const;
    /// The configuration of the last start (the default one before any).
    ServerConfiguration configuration() const;
    /// The port the socket is bound to; 0 when not listening.
    std::uint16_t boundPort() const;

    const std::shared_ptr<EmailStorage>& storage() const { return storage_; }

    /// The connection cap and the idle time-out of the next start (tests lower them).
    void setLimits(std::size_t maxConnections, std::chrono::steady_clock::duration idleTimeout);

    /// Called with each stored message on the thread that stored it, before the client hears 250. A
    /// start hands it to the sessions it creates, so set it before the start; it must be safe to
    /// call from any thread and must not block.
    MessageHook onMessageReceived;

private:
    std::shared_ptr<EmailStorage> storage_;
    mutable std::mutex stateLock_;
    std::unique_ptr<TCPListener> listener_;
    std::size_t maxConnections_ = defaultMaxConnections;
    std::chrono::steady_clock::duration idleTimeout_ = SMTPSession::defaultIdleTimeout;
    bool isRunning_ = false;
    ServerConfiguration configuration_;
};

} // namespace postlark

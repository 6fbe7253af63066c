// SMTPServer.cpp - the SMTP capture listener: listening socket, event-loop threads, arrival hook.
#include "smtp/SMTPServer.hpp"

#include "platform/TaskPool.hpp"

#include <asio/strand.hpp>

#include <unistd.h>

#include <utility>

namespace postlark {

namespace {

int onlineProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

} // namespace

SMTPServer::SMTPServer(std::shared_ptr<EmailStorage> storage) : storage_(std::move(storage)) {}

SMTPServer::~SMTPServer() {
    stop();
}

void SMTPServer::setLimits(std::size_t maxConnections, std::chrono::steady_clock::duration idleTimeout) {
    std::lock_guard lock(stateLock_);
    maxConnections_ = maxConnections;
    idleTimeout_ = idleTimeout;
}

void SMTPServer::start(const ServerConfiguration& configuration) {
    TCPListener::Settings settings;
    std::chrono::steady_clock::duration idleTimeout;
    {
        std::lock_guard lock(stateLock_);
        if (isRunning_)
            return;
        isRunning_ = true;
        configuration_ = configuration;
        settings.maxConnections = maxConnections_;
        idleTimeout = idleTimeout_;
    }
    settings.name = "SMTP";
    settings.address = configuration.bindAddress;
    settings.port = configuration.port;
    settings.threads = static_cast<std::size_t>(onlineProcessorCount());
    settings.refusal = "421 Too many connections\r\n";
    try {
        // Straight onto the pool, not a strand: the store parses and writes a message outside its
        // lock, so one large message must not hold back the stores of other connections.
        SMTPSession::StoreExecutor storeExecutor = sharedTaskPool().get_executor();
        auto factory = [this, storeExecutor, idleTimeout,
                        hook = onMessageReceived](TCPListener::Socket socket) {
            return std::make_shared<SMTPSession>(std::move(socket), storage_, storeExecutor, hook,
                                                 idleTimeout);
        };
        auto listener = std::make_unique<TCPListener>(std::move(settings), std::move(factory));
        listener->start();
        std::lock_guard lock(stateLock_);
        listener_ = std::move(listener);
    } catch (...) {
        std::lock_guard lock(stateLock_);
        isRunning_ = false;
        throw;
    }
}

void SMTPServer::stop() {
    std::unique_ptr<TCPListener> listener;
    {
        std::lock_guard lock(stateLock_);
        listener = std::move(listener_);
        isRunning_ = false;
    }
    if (!listener)
        return;
    // Connections end as their sockets close; a store under way finishes first.
    listener->stop();
}

bool SMTPServer::isRunning() const {
    std::lock_guard lock(stateLock_);
    return isRunning_;
}

ServerConfiguration SMTPServer::configuration() const {
    std::lock_guard lock(stateLock_);
    return configuration_;
}

std::uint16_t SMTPServer::boundPort() const {
    std::lock_guard lock(stateLock_);
    return listener_ ? listener_->port() : 0;
}

} // namespace postlark

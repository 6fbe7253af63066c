// SMTPServer.cpp - the SMTP capture listener: listening socket, event-loop threads, arrival hook.
#include "smtp/SMTPServer.hpp"

#include "platform/TaskPool.hpp"
#include "smtp/SMTPSession.hpp"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace postlark {

namespace {

int onlineProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

} // namespace

/// One run of the listener: one event loop per thread (a connection lives on one of them, so its
/// callbacks never hop threads), the listening socket and the live connections, so that stop can
/// close them all.
struct SMTPServer::Group {
    explicit Group(int threadCount) : storeExecutor(asio::make_strand(sharedTaskPool())) {
        for (int i = 0; i < threadCount; ++i) {
            loops.push_back(std::make_unique<asio::io_context>(1));
            // A loop without connections yet must keep running until stop.
            keepRunning.push_back(asio::make_work_guard(*loops.back()));
        }
        acceptor.emplace(loops.front()->get_executor());
    }

    asio::awaitable<void> acceptConnections(std::shared_ptr<EmailStorage> storage,
                                            SMTPSession::MessageHook onMessage) {
        std::size_t nextLoop = 0;
        for (;;) {
            asio::error_code ec;
            // Connections are spread over the loops in turn.
            auto& loop = *loops[nextLoop++ % loops.size()];
            auto socket = co_await acceptor->async_accept(loop.get_executor(),
                                                          asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (!acceptor->is_open())
                    co_return;
                // Out of descriptors or memory: pause rather than spin on the same failure.
                asio::steady_timer pause(acceptor->get_executor(), std::chrono::milliseconds(50));
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                continue;
            }
            socket.set_option(asio::socket_base::reuse_address(true), ec);
            auto session =
                std::make_shared<SMTPSession>(std::move(socket), storage, storeExecutor, onMessage);
            const auto id = add(session);
            if (!id)
                co_return; // stopping: the socket closes with the session
            auto executor = session->executor();
            asio::co_spawn(executor, session->run(),
                           [this, session, id = *id](std::exception_ptr) { remove(id); });
        }
    }

    /// Registers a new connection; nothing when the group is closing.
    std::optional<std::uint64_t> add(const std::shared_ptr<SMTPSession>& session) {
        std::lock_guard lock(sessionsLock);
        if (closing)
            return std::nullopt;
        const std::uint64_t id = nextSessionID++;
        sessions.emplace(id, session);
        return id;
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(sessionsLock);
        sessions.erase(id);
    }

    /// Stops accepting and closes every connection; the threads then run out of work and return.
    void closeAll() {
        std::vector<std::shared_ptr<SMTPSession>> live;
        {
            std::lock_guard lock(sessionsLock);
            closing = true;
            for (auto& [id, weak] : sessions)
                if (auto session = weak.lock())
                    live.push_back(std::move(session));
        }
        asio::post(acceptor->get_executor(), [this] {
            asio::error_code ignored;
            acceptor->close(ignored);
        });
        for (const auto& session : live)
            session->close();
        keepRunning.clear();
    }

    void join() {
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }

    // Declared first so that it is destroyed last: the acceptor and sockets belong to these loops.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::optional<asio::ip::tcp::acceptor> acceptor;
    SMTPSession::StoreExecutor storeExecutor;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;

    std::mutex sessionsLock;
    bool closing = false;
    std::uint64_t nextSessionID = 0;
    std::unordered_map<std::uint64_t, std::weak_ptr<SMTPSession>> sessions;
};

SMTPServer::SMTPServer(std::shared_ptr<EmailStorage> storage) : storage_(std::move(storage)) {}

SMTPServer::~SMTPServer() {
    stop();
}

void SMTPServer::start(const ServerConfiguration& configuration) {
    {
        std::lock_guard lock(stateLock_);
        if (isRunning_)
            return;
        isRunning_ = true;
        configuration_ = configuration;
    }
    try {
        const int threadCount = onlineProcessorCount();
        auto group = std::make_unique<Group>(threadCount);
        if (configuration.port < 0 || configuration.port > 65535)
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "port " + std::to_string(configuration.port) + " is out of range");
        asio::ip::tcp::resolver resolver(*group->loops.front());
        const auto endpoints = resolver.resolve(configuration.bindAddress, std::to_string(configuration.port),
                                                asio::ip::resolver_base::numeric_service);
        const asio::ip::tcp::endpoint endpoint = endpoints.begin()->endpoint();
        group->acceptor->open(endpoint.protocol());
        group->acceptor->set_option(asio::socket_base::reuse_address(true));
        group->acceptor->bind(endpoint);
        group->acceptor->listen(listenBacklog);
        group->port = group->acceptor->local_endpoint().port();

        asio::co_spawn(group->acceptor->get_executor(),
                       group->acceptConnections(
                           storage_, [this](const MessagePtr& message) { forwardMessage(message); }),
                       [](std::exception_ptr) {});
        for (const auto& loop : group->loops)
            group->threads.emplace_back([context = loop.get()] { context->run(); });

        std::lock_guard lock(stateLock_);
        group_ = std::move(group);
    } catch (...) {
        std::lock_guard lock(stateLock_);
        isRunning_ = false;
        throw;
    }
}

void SMTPServer::stop() {
    std::unique_ptr<Group> group;
    {
        std::lock_guard lock(stateLock_);
        group = std::move(group_);
        isRunning_ = false;
    }
    if (!group)
        return;
    group->closeAll();
    // Connections end as their sockets close; a store under way finishes first.
    group->join();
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
    return group_ ? group_->port : 0;
}

void SMTPServer::forwardMessage(const MessagePtr& message) const {
    if (onMessageReceived)
        onMessageReceived(message);
}

} // namespace postlark

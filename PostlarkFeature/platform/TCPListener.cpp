// TCPListener.cpp - one listening TCP socket: bind, accept loop, connection registry, cap and stop.
#include "platform/TCPListener.hpp"

#include "platform/DescriptorLimit.hpp"
#include "platform/SystemLog.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <chrono>
#include <exception>
#include <system_error>

namespace postlark {

namespace {

constexpr auto awaitableTuple = asio::experimental::as_tuple(asio::use_awaitable);

/// Out of descriptors or memory: pause rather than spin on the same failing accept.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
/// A refused peer may still be sending; reading a little before closing keeps the kernel from
/// resetting the connection before the refusal arrives.
constexpr auto refusalLinger = std::chrono::seconds(2);
constexpr int maxLingeringRefusals = 64;

/// Writes the refusal, then reads and drops what the peer still sends for a short while.
asio::awaitable<void> refuseConnection(std::shared_ptr<asio::ip::tcp::socket> socket, std::string refusal) {
    asio::steady_timer deadline(socket->get_executor(), refusalLinger);
    deadline.async_wait([socket](asio::error_code expired) {
        if (!expired) {
            asio::error_code ignored;
            socket->close(ignored);
        }
    });
    auto [writeError, written] = co_await asio::async_write(*socket, asio::buffer(refusal), awaitableTuple);
    (void)written;
    asio::error_code ignored;
    if (!writeError) {
        socket->shutdown(asio::socket_base::shutdown_send, ignored);
        std::array<char, 4096> sink;
        for (;;) {
            auto [readError, count] = co_await socket->async_read_some(asio::buffer(sink), awaitableTuple);
            (void)count;
            if (readError)
                break;
        }
    }
    deadline.cancel();
    socket->close(ignored);
}

/// Socket errors are errno values; they are thrown in the generic category, so that callers can
/// compare them with std::errc (Asio's own system category does not map to it).
void throwIfFailed(const asio::error_code& error, const std::string& what) {
    if (!error)
        return;
    if (error.category() == asio::error::get_system_category())
        throw std::system_error(std::error_code(error.value(), std::generic_category()), what);
    throw std::system_error(error, what);
}

} // namespace

TCPListener::TCPListener(Settings settings, ConnectionFactory factory)
    : settings_(std::move(settings)), factory_(std::move(factory)) {
    settings_.maxConnections = DescriptorLimit::connectionCap(settings_.maxConnections);
    if (settings_.port < 0 || settings_.port > 65535)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "port " + std::to_string(settings_.port) + " is out of range");
    const std::size_t threadCount = settings_.threads > 0 ? settings_.threads : 1;
    for (std::size_t i = 0; i < threadCount; ++i) {
        loops_.push_back(std::make_unique<asio::io_context>(1));
        // A loop without connections yet must keep running until stop.
        keepRunning_.push_back(asio::make_work_guard(*loops_.back()));
    }
    asio::ip::tcp::resolver resolver(*loops_.front());
    const auto endpoints = resolver.resolve(settings_.address, std::to_string(settings_.port),
                                            asio::ip::resolver_base::numeric_service);
    if (endpoints.empty())
        throw std::system_error(asio::error::host_not_found, "resolve " + settings_.address);
    const asio::ip::tcp::endpoint endpoint = endpoints.begin()->endpoint();
    acceptor_.emplace(loops_.front()->get_executor());
    asio::error_code error;
    acceptor_->open(endpoint.protocol(), error);
    throwIfFailed(error, "open");
    acceptor_->set_option(asio::socket_base::reuse_address(true), error);
    throwIfFailed(error, "set reuse_address");
    acceptor_->bind(endpoint, error);
    throwIfFailed(error, "bind " + settings_.address + ":" + std::to_string(settings_.port));
    acceptor_->listen(settings_.backlog, error);
    throwIfFailed(error, "listen");
    port_ = acceptor_->local_endpoint().port();
}

TCPListener::~TCPListener() {
    stop();
}

void TCPListener::start() {
    asio::co_spawn(acceptor_->get_executor(), acceptConnections(), [this](std::exception_ptr failure) {
        if (failure)
            logFailure("accept loop", failure);
    });
    for (const auto& loop : loops_)
        threads_.emplace_back([context = loop.get()] { context->run(); });
}

asio::awaitable<void> TCPListener::acceptConnections() {
    std::size_t nextLoop = 0;
    for (;;) {
        auto& loop = *loops_[nextLoop++ % loops_.size()];
        auto [error, socket] = co_await acceptor_->async_accept(loop.get_executor(), awaitableTuple);
        if (error) {
            if (error == asio::error::operation_aborted || !acceptor_->is_open())
                co_return;
            asio::steady_timer pause(acceptor_->get_executor(), acceptBackoff);
            co_await pause.async_wait(awaitableTuple);
            continue;
        }
        std::lock_guard guard(lock_);
        if (closing_)
            co_return; // the socket closes here
        if (connections_.size() >= settings_.maxConnections) {
            refuse(Socket(std::move(socket)));
            continue;
        }
        const std::uint64_t id = nextID_++;
        auto executor = socket.get_executor();
        std::shared_ptr<Connection> connection = factory_(Socket(std::move(socket)));
        auto cancel = std::make_shared<asio::cancellation_signal>();
        connections_.emplace(id, Entry{connection, cancel, executor});
        asio::co_spawn(executor, connection->run(),
                       asio::bind_cancellation_slot(cancel->slot(), [this, id, connection, cancel](std::exception_ptr failure) {
                           if (failure)
                               logFailure("connection", failure);
                           std::lock_guard erasing(lock_);
                           connections_.erase(id);
                       }));
    }
}

void TCPListener::refuse(Socket socket) {
    // Refusals linger briefly; past a few dozen at once the rest are simply closed.
    if (refusing_->load() >= maxLingeringRefusals)
        return;
    auto held = std::make_shared<Socket>(std::move(socket));
    auto executor = held->get_executor();
    ++*refusing_;
    asio::co_spawn(executor, refuseConnection(std::move(held), settings_.refusal),
                   [counter = refusing_](std::exception_ptr) { --*counter; });
}

void TCPListener::stop() {
    std::vector<Entry> live;
    {
        std::lock_guard guard(lock_);
        if (closing_)
            return;
        closing_ = true;
        for (auto& [id, entry] : connections_)
            live.push_back(entry);
    }
    if (threads_.empty())
        return;
    asio::post(acceptor_->get_executor(), [this] {
        asio::error_code ignored;
        acceptor_->close(ignored);
    });
    // Cancellation reaches what a connection awaits, work on the task pool included (a pending
    // wait ends at once); closing the socket ends its reads and writes.
    for (const auto& entry : live) {
        asio::post(entry.executor, [weak = entry.connection, cancel = entry.cancel] {
            cancel->emit(asio::cancellation_type::terminal);
            if (auto connection = weak.lock())
                connection->close();
        });
    }
    keepRunning_.clear();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
}

std::size_t TCPListener::connectionCount() const {
    std::lock_guard guard(lock_);
    return connections_.size();
}

void TCPListener::logFailure(std::string_view what, std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        // A stop cancels what connections await; that ending is no failure.
        if (error.code() == asio::error::operation_aborted)
            return;
        systemLog(settings_.name + " " + std::string(what) + " failed: " + error.what());
    } catch (const std::exception& error) {
        systemLog(settings_.name + " " + std::string(what) + " failed: " + error.what());
    } catch (...) {
        systemLog(settings_.name + " " + std::string(what) + " failed");
    }
}

} // namespace postlark

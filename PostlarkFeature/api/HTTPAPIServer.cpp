// HTTPAPIServer.cpp - the optional local HTTP API listener and the arrival bus it owns.
#include "api/HTTPAPIServer.hpp"

#include "agent/MCPEndpoint.hpp"
#include "api/APIAccessPolicy.hpp"
#include "api/APIContext.hpp"
#include "api/APIRouter.hpp"
#include "api/HTTPAPIHandler.hpp"
#include "api/HTTPAPIServerError.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageArrivalBus.hpp"
#include "store/MessageWaiter.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <thread>

namespace postlark {

/// What the port provider and the status queries read; shared with the agent's port provider so
/// it can answer after the server is gone.
struct HTTPAPIServer::ListenerState {
    // Guards isRunning and boundPort; start, stop, the status queries and the agent's port closure
    // each hold it only briefly.
    std::mutex stateLock;
    // Set early in start so a second start returns at once; cleared again if binding fails, and by
    // stop.
    bool isRunning = false;
    // The port the acceptor actually bound, which differs from the configured one when port 0 asks
    // the system to choose; empty while stopped.
    std::optional<std::uint16_t> boundPort;
};

/// The event loop of one run and its thread.
struct HTTPAPIServer::Run {
    // Held by pointer so the loop keeps its address when the Run is moved into run_, since the
    // loop thread captures that address.
    std::unique_ptr<asio::io_context> loop;
    // Closed by stop before the loop is stopped.
    std::shared_ptr<HTTPAPIHandler::LoopGate> gate;
    std::thread thread;
};

namespace {

// Queue length of pending connections passed to listen.
constexpr int acceptBacklog = 256;

// Accepts until the acceptor is closed or its accept is cancelled, spawning one handler coroutine
// per connection on the same loop; each handler gets shared copies of router, endpoint, policy and
// gate.
asio::awaitable<void> acceptConnections(std::shared_ptr<asio::ip::tcp::acceptor> acceptor,
                                        std::shared_ptr<const APIRouter> router,
                                        std::shared_ptr<const MCPEndpoint> mcp, APIAccessPolicy policy,
                                        std::shared_ptr<HTTPAPIHandler::LoopGate> gate) {
    // as_tuple hands failures back as error codes instead of exceptions, so one failed accept does
    // not end this coroutine.
    auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
    for (;;) {
        auto [error, socket] = co_await acceptor->async_accept(tuple);
        if (error) {
            // An aborted accept or a closed acceptor means the listener is shutting down.
            if (error == asio::error::operation_aborted || !acceptor->is_open())
                co_return;
            // Out of descriptors and the like: pause instead of spinning on the failing accept.
            asio::steady_timer pause(acceptor->get_executor(), std::chrono::milliseconds(100));
            co_await pause.async_wait(tuple);
            continue;
        }
        auto handler = std::make_shared<HTTPAPIHandler>(std::move(socket), router, mcp, policy, gate);
        // The completion handler discards whatever exception a connection ends with, so it never
        // reaches the loop.
        asio::co_spawn(acceptor->get_executor(), handler->run(), [](std::exception_ptr) {});
    }
}

} // namespace

// The arrival bus and listener state outlive individual runs; the state is shared so the agent's
// port closure can still read it.
HTTPAPIServer::HTTPAPIServer(std::shared_ptr<EmailStorage> storage)
    : storage_(std::move(storage)), arrivals_(std::make_shared<MessageArrivalBus>()),
      state_(std::make_shared<ListenerState>()) {}

HTTPAPIServer::~HTTPAPIServer() {
    stop();
}

void HTTPAPIServer::start(const ServerConfiguration& configuration) {
    const bool hasToken = configuration.apiToken && !configuration.apiToken->empty();
    // Checked before any lock or state change, so a refused start leaves the listener's state as
    // it was.
    if (!APIAccessPolicy::isLoopbackHost(configuration.apiBindAddress) && !hasToken)
        throw HTTPAPIServerError::tokenRequiredForNonLoopbackBind(configuration.apiBindAddress);

    // Serializes start and stop, so a stop cannot interleave with a half-built run.
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard guard(state_->stateLock);
        // Already running: this call's configuration is ignored.
        if (state_->isRunning)
            return;
        state_->isRunning = true;
    }

    // Hooks are copied under their lock, so setters called later only affect the next start.
    std::string version;
    std::function<bool()> smtpRunning;
    std::function<void()> dataChanged;
    {
        std::lock_guard guard(hooksLock_);
        version = appVersion_;
        smtpRunning = smtpRunningProvider_;
        dataChanged = onDataChanged_;
    }

    auto routerContext =
        std::make_shared<APIContext>(storage_, configuration.port, version, smtpRunning, dataChanged);
    auto router = std::make_shared<const APIRouter>(routerContext);
    auto agentContext =
        std::make_shared<APIContext>(storage_, configuration.port, version, smtpRunning, dataChanged);
    // Reads the port at call time: the bound port while running, otherwise the configured one,
    // including after the server is destroyed and the weak pointer no longer locks.
    std::function<std::int64_t()> apiPort = [state = std::weak_ptr<ListenerState>(state_),
                                             configured = configuration.apiPort]() -> std::int64_t {
        auto held = state.lock();
        if (!held)
            return configured;
        std::lock_guard guard(held->stateLock);
        return held->boundPort ? static_cast<std::int64_t>(*held->boundPort) : configured;
    };
    auto sessions = std::make_shared<MCPSessionStore>();
    auto mcp = std::make_shared<const MCPEndpoint>(MCPEndpoint{
        MCPServer{MCPToolRunner{agentContext, arrivals_, apiPort}, sessions, version},
        MessageWaiter(storage_, arrivals_),
    });
    // A present but empty token counts as none, both here and in the bind check above.
    APIAccessPolicy policy{hasToken ? configuration.apiToken : std::nullopt};

    auto run = std::make_unique<Run>();
    run->loop = std::make_unique<asio::io_context>(1);
    std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
    try {
        // Range-checked first so a value like 70000 is refused as invalid_argument rather than
        // handed to the resolver as a service string.
        if (configuration.apiPort < 0 || configuration.apiPort > 65535)
            throw asio::system_error(asio::error::invalid_argument, "resolve");
        asio::ip::tcp::resolver resolver(*run->loop);
        auto results = resolver.resolve(configuration.apiBindAddress, std::to_string(configuration.apiPort));
        if (results.empty())
            throw asio::system_error(asio::error::host_not_found, "resolve");
        // Only the first resolved endpoint is bound.
        asio::ip::tcp::endpoint endpoint = *results.begin();
        acceptor = std::make_shared<asio::ip::tcp::acceptor>(*run->loop);
        acceptor->open(endpoint.protocol());
        acceptor->set_option(asio::socket_base::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen(acceptBacklog);
    } catch (...) {
        // Any failure tears the partial run down and clears isRunning so a later start can try
        // again; the exception goes on to the caller.
        acceptor.reset();
        run.reset();
        std::lock_guard guard(state_->stateLock);
        state_->isRunning = false;
        throw;
    }

    {
        std::lock_guard guard(state_->stateLock);
        // Read after bind, so a configured port 0 yields the port the system picked.
        state_->boundPort = acceptor->local_endpoint().port();
    }
    run->gate = std::make_shared<HTTPAPIHandler::LoopGate>(run->loop->get_executor());
    asio::co_spawn(*run->loop, acceptConnections(acceptor, router, mcp, policy, run->gate),
                   [](std::exception_ptr) {});
    // The raw loop pointer stays valid because stop joins this thread before destroying the loop.
    run->thread = std::thread([loop = run->loop.get()] {
        for (;;) {
            try {
                // run returns normally once the loop is stopped; an exception escaping a handler
                // lands in the catch and the loop is run again.
                loop->run();
                return;
            } catch (...) {
                // A failing connection must not take the listener down; keep serving the rest.
            }
        }
    });
    // Published only after everything succeeded, so stop sees either a complete run or none.
    run_ = std::move(run);
}

// Clears the state even when no run exists, so the destructor's call after a failed start is
// harmless.
void HTTPAPIServer::stop() {
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard guard(state_->stateLock);
        state_->isRunning = false;
        state_->boundPort.reset();
    }
    if (!run_)
        return;
    auto run = std::move(run_);
    // Close the gate first: route tasks still running on the pool must not post to a dead loop.
    run->gate->close();
    // Makes run return in the loop thread, ending its retry loop so the join below completes.
    run->loop->stop();
    if (run->thread.joinable())
        run->thread.join();
    // Destroying the loop destroys the listening socket and every connection with it.
    run->loop.reset();
}

bool HTTPAPIServer::isRunning() const {
    std::lock_guard guard(state_->stateLock);
    return state_->isRunning;
}

std::optional<std::uint16_t> HTTPAPIServer::boundPort() const {
    std::lock_guard guard(state_->stateLock);
    return state_->boundPort;
}

// Forwards to the bus shared with the agent tools and message waiters built in start.
void HTTPAPIServer::publishArrival() {
    arrivals_->publish();
}

// Setters take effect at the next start, which copies these values once.
void HTTPAPIServer::setAppVersion(std::string version) {
    std::lock_guard guard(hooksLock_);
    appVersion_ = std::move(version);
}

std::string HTTPAPIServer::appVersion() const {
    std::lock_guard guard(hooksLock_);
    return appVersion_;
}

void HTTPAPIServer::setSMTPRunningProvider(std::function<bool()> provider) {
    std::lock_guard guard(hooksLock_);
    smtpRunningProvider_ = std::move(provider);
}

void HTTPAPIServer::setOnDataChanged(std::function<void()> hook) {
    std::lock_guard guard(hooksLock_);
    onDataChanged_ = std::move(hook);
}

} // namespace postlark

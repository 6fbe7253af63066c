// HTTPAPIServer.cpp - the optional local HTTP API listener over the store and the arrival bus.
#include "server/HTTPAPIServer.hpp"

#include "agent/MCPEndpoint.hpp"
#include "api/APIAccessPolicy.hpp"
#include "api/HTTPAPIServerError.hpp"
#include "compose/APIContext.hpp"
#include "platform/AppVersion.hpp"
#include "server/APIRouter.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"
#include "waiting/MessageWaiter.hpp"

#include <utility>

namespace postlark {

/// What the port provider and the status queries read; shared with the agent's port provider so
/// it can answer after the server is gone.
struct HTTPAPIServer::ListenerState {
    // Guards both fields below.
    std::mutex stateLock;
    bool isRunning = false;
    std::optional<std::uint16_t> boundPort;
};

// A null bus is replaced by a private one, so `publishArrival` always has a target.
HTTPAPIServer::HTTPAPIServer(std::shared_ptr<EmailStorage> storage,
                             std::shared_ptr<MessageArrivalBus> arrivals)
    : storage_(std::move(storage)),
      arrivals_(arrivals ? std::move(arrivals) : std::make_shared<MessageArrivalBus>()),
      state_(std::make_shared<ListenerState>()), appVersion_(applicationVersion()) {}

HTTPAPIServer::~HTTPAPIServer() {
    stop();
}

void HTTPAPIServer::start(const ServerConfiguration& configuration) {
    // Checked before any state changes, so a refused configuration leaves the server stopped.
    if (APIAccessPolicy::requiresTokenFor(configuration))
        throw HTTPAPIServerError::tokenRequiredForNonLoopbackBind(configuration.apiBindAddress);
    // An empty token counts as no token, and the policy below then receives nullopt.
    const bool hasToken = configuration.apiToken && !configuration.apiToken->empty();

    // `lifecycle_` serializes start and stop. Marking the server running first makes a second
    // start return at once.
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard guard(state_->stateLock);
        if (state_->isRunning)
            return;
        state_->isRunning = true;
    }

    std::string version;
    std::function<bool()> smtpRunning;
    std::function<void()> dataChanged;
    TCPListener::Settings settings;
    HTTPAPISession::Timeouts timeouts;
    {
        std::lock_guard guard(hooksLock_);
        version = appVersion_;
        smtpRunning = smtpRunningProvider_;
        dataChanged = onDataChanged_;
        settings.maxConnections = maxConnections_;
        timeouts = timeouts_;
    }

    // The router and the agent tool runner each get their own context, built from the same values.
    auto routerContext =
        std::make_shared<APIContext>(storage_, configuration.port, version, smtpRunning, dataChanged);
    auto agentContext =
        std::make_shared<APIContext>(storage_, configuration.port, version, smtpRunning, dataChanged);
    // Answers the bound port while one is known. Before binding, after stop, or once the state is
    // gone (the weak pointer fails), it answers the configured port. For example, configured 0 and
    // bound 54321 answers 54321.
    std::function<std::int64_t()> apiPort = [state = std::weak_ptr<ListenerState>(state_),
                                             configured = configuration.apiPort]() -> std::int64_t {
        auto held = state.lock();
        if (!held)
            return configured;
        std::lock_guard guard(held->stateLock);
        return held->boundPort ? static_cast<std::int64_t>(*held->boundPort) : configured;
    };
    auto mcp = std::make_shared<const MCPEndpoint>(MCPEndpoint{
        MCPDispatcher{MCPToolRunner{agentContext, arrivals_, apiPort}, std::make_shared<MCPSessionStore>(),
                      version},
        MessageWaiter(storage_, arrivals_),
    });
    auto router = std::make_shared<const APIRouter>(routerContext, mcp);
    APIAccessPolicy policy{hasToken ? configuration.apiToken : std::nullopt};

    settings.name = "HTTP API";
    settings.address = configuration.apiBindAddress;
    settings.port = configuration.apiPort;
    settings.threads = 1;
    // The text a connection over the cap receives: the response head of an empty-bodied 503.
    settings.refusal = HTTPAPISession::responseHead(APIResponse::text("", 503), false);
    auto factory = [router, policy, timeouts](TCPListener::Socket socket) {
        return std::make_shared<HTTPAPISession>(std::move(socket), router, policy, timeouts);
    };
    std::unique_ptr<TCPListener> listener;
    // The constructor binds and may throw. Clearing `isRunning` lets a later start try again; the
    // exception is then rethrown.
    try {
        listener = std::make_unique<TCPListener>(std::move(settings), std::move(factory));
    } catch (...) {
        std::lock_guard guard(state_->stateLock);
        state_->isRunning = false;
        throw;
    }
    {
        std::lock_guard guard(state_->stateLock);
        // For a configured port of 0 this is the port the system chose. It is recorded before the
        // loops start serving.
        state_->boundPort = listener->port();
    }
    listener->start();
    // `listener_` is set only once the listener has started.
    listener_ = std::move(listener);
}

void HTTPAPIServer::stop() {
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard guard(state_->stateLock);
        // State is cleared even when nothing was started, so stop may be called repeatedly.
        state_->isRunning = false;
        state_->boundPort.reset();
    }
    if (!listener_)
        return;
    // Moving the listener out leaves `listener_` empty, so a second stop returns early. The
    // listener is destroyed at the end of this scope, after its own `stop`.
    auto listener = std::move(listener_);
    listener->stop();
}

bool HTTPAPIServer::isRunning() const {
    std::lock_guard guard(state_->stateLock);
    return state_->isRunning;
}

std::optional<std::uint16_t> HTTPAPIServer::boundPort() const {
    std::lock_guard guard(state_->stateLock);
    return state_->boundPort;
}

void HTTPAPIServer::publishArrival() {
    arrivals_->publish();
}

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

void HTTPAPIServer::setLimits(std::size_t maxConnections, HTTPAPISession::Timeouts timeouts) {
    std::lock_guard guard(hooksLock_);
    // The limits take effect at the next start; a running listener keeps its own settings.
    maxConnections_ = maxConnections;
    timeouts_ = timeouts;
}

} // namespace postlark

// InboxBackend.hpp - the service container: the one message store and the listeners built on it.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/ServerConfiguration.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace postlark {

class EmailStorage;
class HTTPAPIServer;
class MessageArrivalBus;
class SMTPServer;

/// Owns the application's message store, the arrival bus and the two listeners built on them, and
/// wires their hooks: every change of the store, whichever path made it (SMTP, the send route, the
/// send tool, any other route), wakes every waiter on the bus, which the HTTP API listener is
/// handed; each message captured over SMTP is then handed to the message handler on the main thread
/// (`MainThread`), as long as the backend exists; each change made through the HTTP API reaches the
/// data-changed handler on the main thread.
///
/// Lives on the main thread; its operations are called from there.
class InboxBackend {
public:
    /// Called on the main thread with each message captured over SMTP.
    using MessageHandler = std::function<void(const MessagePtr&)>;
    /// Called on the main thread after a change made through the HTTP API.
    using DataChangedHandler = std::function<void()>;

    /// Creates the store at `storeRoot` (absent: its default root), the SMTP listener and the HTTP
    /// API listener on it; starts nothing. Throws the store's error when the store cannot be created.
    explicit InboxBackend(ServerConfiguration configuration,
                          std::optional<std::filesystem::path> storeRoot = std::nullopt);
    /// Stops the listener (waiting for its connections) and releases the services.
    ~InboxBackend();
    InboxBackend(const InboxBackend&) = delete;
    InboxBackend& operator=(const InboxBackend&) = delete;

    EmailStorage& storage() const { return *storage_; }
    const std::shared_ptr<EmailStorage>& sharedStorage() const { return storage_; }
    SMTPServer& server() const { return *server_; }
    HTTPAPIServer& apiServer() const { return *apiServer_; }
    /// The bus every change of the store is published on; the HTTP API listener's waits read it.
    const std::shared_ptr<MessageArrivalBus>& arrivals() const { return arrivals_; }

    /// The listener settings last handed to the backend; `start` uses them.
    ServerConfiguration configuration;

    /// Installs the handler for captured messages (none until set). Main thread only.
    void setMessageHandler(MessageHandler handler);
    /// Installs the handler for changes made through the HTTP API (none until set). Main thread only.
    void setDataChangedHandler(DataChangedHandler handler);

    /// Replaces `configuration` when one is given, starts the SMTP listener with it (throwing its
    /// resolution or bind error, and doing nothing else then), then `applyAPIConfiguration`.
    void start(std::optional<ServerConfiguration> newConfiguration = std::nullopt);
    /// Starts the HTTP API listener when `configuration.apiEnabled` is set, stops it otherwise. A
    /// failed start leaves the API stopped while SMTP carries on; its reason is logged and kept in
    /// `apiStartError`.
    void applyAPIConfiguration();
    /// Why the last start of the HTTP API failed; nothing after a successful or no start.
    const std::optional<std::string>& apiStartError() const { return apiStartError_; }
    /// Stops the HTTP API listener, then the SMTP listener.
    void stop();
    bool isSMTPRunning() const;
    bool isAPIRunning() const;

private:
    /// What the arrival hook reaches on the main thread; held weakly by the hook, so a message that
    /// arrives after the backend is gone reaches nobody.
    struct Relay {
        MessageHandler messageHandler;
        DataChangedHandler dataChangedHandler;
    };

    std::shared_ptr<EmailStorage> storage_;
    std::shared_ptr<MessageArrivalBus> arrivals_;
    std::shared_ptr<SMTPServer> server_;
    std::unique_ptr<HTTPAPIServer> apiServer_;
    std::shared_ptr<Relay> relay_;
    std::optional<std::string> apiStartError_;
};

} // namespace postlark

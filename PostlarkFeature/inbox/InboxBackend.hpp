// InboxBackend.hpp - the service container: the one message store and the listeners built on it.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/ServerConfiguration.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace postlark {

class EmailStorage;
class MessageArrivalBus;
class SMTPServer;

/// Owns the application's message store and the SMTP listener that captures into it, and wires the
/// listener's arrival hook: each stored message first wakes every waiter on the arrival bus, then is
/// handed to the message handler on the main thread (`MainThread`), as long as the backend exists.
///
/// Lives on the main thread; its operations are called from there. Until the HTTP API listener
/// exists the backend keeps the arrival bus itself (`arrivals`).
class InboxBackend {
public:
    /// Called on the main thread with each captured message.
    using MessageHandler = std::function<void(const MessagePtr&)>;

    /// Creates the store at `storeRoot` (absent: its default root) and the SMTP listener on it;
    /// starts nothing. Throws the store's error when the store cannot be created.
    explicit InboxBackend(ServerConfiguration configuration,
                          std::optional<std::filesystem::path> storeRoot = std::nullopt);
    /// Stops the listener (waiting for its connections) and releases the services.
    ~InboxBackend();
    InboxBackend(const InboxBackend&) = delete;
    InboxBackend& operator=(const InboxBackend&) = delete;

    EmailStorage& storage() const { return *storage_; }
    const std::shared_ptr<EmailStorage>& sharedStorage() const { return storage_; }
    SMTPServer& server() const { return *server_; }
    /// The bus every captured message is published on.
    const std::shared_ptr<MessageArrivalBus>& arrivals() const { return arrivals_; }

    /// The listener settings last handed to the backend; `start` uses them.
    ServerConfiguration configuration;

    /// Installs the handler for captured messages (none until set). Main thread only.
    void setMessageHandler(MessageHandler handler);

    /// Replaces `configuration` when one is given, then starts the SMTP listener with it. Throws the
    /// listener's resolution or bind error.
    void start(std::optional<ServerConfiguration> newConfiguration = std::nullopt);
    /// Stops the SMTP listener; does nothing when it is not running.
    void stop();
    bool isSMTPRunning() const;

private:
    /// What the arrival hook reaches on the main thread; held weakly by the hook, so a message that
    /// arrives after the backend is gone reaches nobody.
    struct Relay {
        MessageHandler messageHandler;
    };

    std::shared_ptr<EmailStorage> storage_;
    std::shared_ptr<MessageArrivalBus> arrivals_;
    std::unique_ptr<SMTPServer> server_;
    std::shared_ptr<Relay> relay_;
};

} // namespace postlark

// InboxBackend.cpp - the service container: the one message store and the listeners built on it.
#include "inbox/InboxBackend.hpp"

#include "platform/MainThread.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageArrivalBus.hpp"

#include <utility>

namespace postlark {

InboxBackend::InboxBackend(ServerConfiguration configuration, std::optional<std::filesystem::path> storeRoot)
    : configuration(std::move(configuration)), storage_(std::make_shared<EmailStorage>(std::move(storeRoot))),
      arrivals_(std::make_shared<MessageArrivalBus>()), server_(std::make_unique<SMTPServer>(storage_)),
      relay_(std::make_shared<Relay>()) {
    // Runs on a connection's thread before the client hears 250: wake the waiters first (the bus
    // outlives the backend if need be), then hand the message to the main thread without waiting.
    server_->onMessageReceived = [arrivals = arrivals_,
                                  relay = std::weak_ptr<Relay>(relay_)](const MessagePtr& message) {
        arrivals->publish();
        MainThread::shared().post([relay, message] {
            if (auto alive = relay.lock(); alive && alive->messageHandler)
                alive->messageHandler(message);
        });
    };
}

InboxBackend::~InboxBackend() = default;

void InboxBackend::setMessageHandler(MessageHandler handler) {
    relay_->messageHandler = std::move(handler);
}

void InboxBackend::start(std::optional<ServerConfiguration> newConfiguration) {
    if (newConfiguration)
        configuration = std::move(*newConfiguration);
    server_->start(configuration);
}

void InboxBackend::stop() {
    server_->stop();
}

bool InboxBackend::isSMTPRunning() const {
    return server_->isRunning();
}

} // namespace postlark

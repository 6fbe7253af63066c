// InboxBackend.cpp - the service container: the one message store and the listeners built on it.
#include "inbox/InboxBackend.hpp"

#include "inbox/StartFailure.hpp"
#include "platform/MainThread.hpp"
#include "platform/SystemLog.hpp"
#include "server/HTTPAPIServer.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <utility>

namespace postlark {

InboxBackend::InboxBackend(ServerConfiguration configuration, std::optional<std::filesystem::path> storeRoot)
    : configuration(std::move(configuration)), storage_(std::make_shared<EmailStorage>(std::move(storeRoot))),
      arrivals_(std::make_shared<MessageArrivalBus>()), server_(std::make_shared<SMTPServer>(storage_)),
      apiServer_(std::make_unique<HTTPAPIServer>(storage_, arrivals_)), relay_(std::make_shared<Relay>()) {
    // Every change of the store, whichever path made it, wakes the waiters through the one bus.
    MessageArrivalBus::observe(*storage_, arrivals_);
    // Runs on the thread that stored the message, after the store (and so the bus) heard of it: hand
    // it to the main thread without waiting.
    server_->onMessageReceived = [relay = std::weak_ptr<Relay>(relay_)](const MessagePtr& message) {
        MainThread::shared().post([relay, message] {
            if (auto alive = relay.lock(); alive && alive->messageHandler)
                alive->messageHandler(message);
        });
    };
    apiServer_->setSMTPRunningProvider([server = server_] { return server->isRunning(); });
    // Runs on the thread of the API request that changed the store.
    apiServer_->setOnDataChanged([relay = std::weak_ptr<Relay>(relay_)] {
        MainThread::shared().post([relay] {
            if (auto alive = relay.lock(); alive && alive->dataChangedHandler)
                alive->dataChangedHandler();
        });
    });
}

InboxBackend::~InboxBackend() = default;

void InboxBackend::setMessageHandler(MessageHandler handler) {
    relay_->messageHandler = std::move(handler);
}

void InboxBackend::setDataChangedHandler(DataChangedHandler handler) {
    relay_->dataChangedHandler = std::move(handler);
}

void InboxBackend::start(std::optional<ServerConfiguration> newConfiguration) {
    if (newConfiguration)
        configuration = std::move(*newConfiguration);
    server_->start(configuration);
    applyAPIConfiguration();
}

void InboxBackend::applyAPIConfiguration() {
    if (!configuration.apiEnabled) {
        apiServer_->stop();
        return;
    }
    apiStartError_.reset();
    try {
        apiServer_->start(configuration);
    } catch (const std::exception& error) {
        // The API is optional: a taken port or a refused bind leaves it stopped, SMTP unaffected,
        // and the reason is logged and kept for the caller.
        apiStartError_ = StartFailure::describe("HTTP API", configuration.apiPort, error);
        systemLog(*apiStartError_);
    }
}

void InboxBackend::stop() {
    apiServer_->stop();
    server_->stop();
}

bool InboxBackend::isSMTPRunning() const {
    return server_->isRunning();
}

bool InboxBackend::isAPIRunning() const {
    return apiServer_->isRunning();
}

} // namespace postlark

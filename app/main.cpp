// main.cpp - Postlark entry point: loads the settings, builds the backend and serves until a signal.
#include "checks/CurlGlobal.hpp"
#include "inbox/InboxBackend.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"

#include <pthread.h>
#include <signal.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

using namespace postlark;

/// The texts the window shows for a failed start, as one log line each.
void logStartFailure(const ServerConfiguration& configuration, const std::exception& error) {
    const std::string description = error.what();
    bool portTaken = false;
    for (std::string_view hint : {"address", "port", "bind", "EADDRINUSE", "in use"})
        portTaken = portTaken || description.find(hint) != std::string::npos;
    systemLog("Failed to start server");
    if (portTaken)
        systemLog("Port " + std::to_string(configuration.port) +
                  " is already in use. Another application may be using this port. Try a different port in "
                  "Settings, or stop the other application first.");
    else
        systemLog("Failed to start SMTP server: " + description);
}

void startServer(InboxBackend& backend, const ServerConfiguration& configuration) {
    try {
        backend.start(configuration);
        systemLog("Listening on " + configuration.bindAddress + ":" + std::to_string(configuration.port));
        if (backend.isAPIRunning())
            systemLog("HTTP API listening on " + configuration.apiBindAddress + ":" +
                      std::to_string(configuration.apiPort));
        else if (configuration.apiEnabled)
            systemLog("HTTP API could not start on " + configuration.apiBindAddress + ":" +
                      std::to_string(configuration.apiPort));
    } catch (const std::exception& error) {
        logStartFailure(configuration, error);
    }
}

} // namespace

int main() {
    initializeCurl();
    // Every thread started from here on inherits this mask, so SIGINT and SIGTERM reach only the
    // waiter below, which hands the stop to the main thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread signalWaiter([&stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        MainThread::shared().requestStop();
    });

    const ServerConfiguration configuration = ServerConfiguration::load(UserDefaults::standard());
    std::unique_ptr<InboxBackend> backend;
    try {
        backend = std::make_unique<InboxBackend>(configuration);
    } catch (const std::exception& error) {
        systemLog("Unable to initialize InboxBackend: " + std::string(error.what()));
        signalWaiter.detach();
        return 1;
    }
    backend->setMessageHandler([](const MessagePtr& message) {
        systemLog("New message " + message->id.string() + " in mailbox " + message->folder);
    });
    if (configuration.autoStart)
        startServer(*backend, configuration);

    MainThread::shared().run();

    if (backend->isSMTPRunning() || backend->isAPIRunning()) {
        backend->stop();
        systemLog("Server stopped");
    }
    backend.reset();
    signalWaiter.join();
    return 0;
}

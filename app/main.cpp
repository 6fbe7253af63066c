// main.cpp - Postlark entry point: reads the command line (--help, --version) first; then the application
// object when a display is available; otherwise loads the settings, builds the backend and serves until a
// signal.
#include "CommandLine.hpp"
#include "PostlarkApp.hpp"
#include "QtMessageLog.hpp"
#include "checks/CurlGlobal.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/StartFailure.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/DescriptorLimit.hpp"
#include "platform/MainThread.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"

#include <QCoreApplication>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace {

using namespace postlark;

void startServer(InboxBackend& backend, const ServerConfiguration& configuration) {
    try {
        backend.start(configuration);
        systemLog("Listening on " + configuration.bindAddress + ":" + std::to_string(configuration.port));
        if (backend.isAPIRunning())
            systemLog("HTTP API listening on " + configuration.apiBindAddress + ":" +
                      std::to_string(configuration.apiPort));
    } catch (const std::exception& error) {
        // The API's own failure is logged by the backend; this is the SMTP listener's.
        systemLog("Failed to start server");
        systemLog(StartFailure::describe("SMTP server", configuration.port, error));
    }
}

} // namespace

int main(int argc, char** argv) {
    // First of all: asking for the usage or the version, or mistyping an option, must neither listen
    // (and catch mail meant for another program) nor create the store.
    const char* const* arguments = argv;
    const CommandLine commandLine =
        CommandLine::parse(std::span(arguments + 1, static_cast<std::size_t>(std::max(argc - 1, 0))));
    if (commandLine.action != CommandLine::Action::run)
        return commandLine.finish();

    QtMessageLog::install();
    initializeCurl();
    if (PostlarkApp::isWindowed()) {
        // Both must precede the application object: the web engine reads them when it starts.
        PreviewSchemeHandler::registerScheme();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return PostlarkApp::run(argc, argv);
    }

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

    DescriptorLimit::raiseToHardLimit();
    const ServerConfiguration configuration = ServerConfiguration::load(UserDefaults::standard());
    std::unique_ptr<InboxBackend> backend;
    try {
        backend = std::make_unique<InboxBackend>(configuration);
    } catch (const std::exception& error) {
        systemLog(StartFailure::storeUnavailable(error));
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

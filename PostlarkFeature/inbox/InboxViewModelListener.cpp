// InboxViewModelListener.cpp - start-up and listener control of the inbox state.
#include "inbox/InboxViewModel.hpp"

#include "inbox/InboxBackend.hpp"
#include "inbox/StartFailure.hpp"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace postlark {

namespace {

/// What a listener start left behind, carried from the worker thread to the main thread.
struct StartOutcome {
    bool failed = false;
    bool portInUse = false;
    std::string description;
};

/// Runs blocking listener work on `worker` and gives its result as a future, which a main-thread
/// coroutine awaits without blocking the loop.
template <class Work> auto runOn(QThreadPool& worker, Work work) {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    worker.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

std::string listeningText(const ServerConfiguration& configuration) {
    return "Listening on " + configuration.bindAddress + ":" + std::to_string(configuration.port);
}

} // namespace

QCoro::Task<> InboxViewModel::start() {
    QPointer<InboxViewModel> self(this);
    if (configuration_.autoStart)
        co_await startServer();
    else
        co_await syncServerState();
    if (!self)
        co_return;
    co_await refresh();
}

// Each operation waits for its turn and only then reads `isServerRunning`, so a stop asked for
// while a start runs stops what that start started.

QCoro::Task<> InboxViewModel::startServer() {
    QPointer<InboxViewModel> self(this);
    SerialTurns::Turn turn = co_await listenerTurns_.next();
    if (self)
        co_await startServerInTurn();
}

QCoro::Task<> InboxViewModel::stopServer() {
    QPointer<InboxViewModel> self(this);
    SerialTurns::Turn turn = co_await listenerTurns_.next();
    if (self)
        co_await stopServerInTurn();
}

QCoro::Task<> InboxViewModel::toggleServer() {
    QPointer<InboxViewModel> self(this);
    SerialTurns::Turn turn = co_await listenerTurns_.next();
    if (!self)
        co_return;
    if (isServerRunning_)
        co_await stopServerInTurn();
    else
        co_await startServerInTurn();
}

QCoro::Task<> InboxViewModel::syncServerState() {
    QPointer<InboxViewModel> self(this);
    SerialTurns::Turn turn = co_await listenerTurns_.next();
    if (self)
        setIsServerRunning(backend_->isSMTPRunning());
}

QCoro::Task<> InboxViewModel::startServerInTurn() {
    if (isServerRunning_)
        co_return;
    QPointer<InboxViewModel> self(this);
    BusyScope busy(*this);
    // Settings changed since the last start take effect now; the worker reads them while no other
    // listener operation can run.
    backend_->configuration = configuration_;
    const ServerConfiguration started = configuration_;
    InboxBackend* backend = backend_.get();
    listenerWorker_.setMaxThreadCount(1);
    auto work = [backend] {
        StartOutcome outcome;
        try {
            backend->start();
        } catch (const std::exception& error) {
            outcome.failed = true;
            outcome.portInUse = StartFailure::isPortInUse(error);
            outcome.description = error.what();
        }
        return outcome;
    };
    const StartOutcome outcome = co_await runOn(listenerWorker_, std::move(work));
    if (!self)
        co_return;
    if (!outcome.failed) {
        setIsServerRunning(true);
        setStatusMessage(listeningText(started));
        co_return;
    }
    // A taken port is told by the error's code; words like "address" also appear in other errors
    // (a bind address that is not on this computer).
    setServerErrorMessage(
        outcome.portInUse ? "Port " + std::to_string(configuration_.port) +
                                " is already in use.\n\nAnother application may be using this port. Try a "
                                "different port in Settings, or stop the other application first."
                          : "Failed to start SMTP server:\n\n" + outcome.description);
    setShowingServerError(true);
    setStatusMessage(std::string("Failed to start server"));
}

QCoro::Task<> InboxViewModel::stopServerInTurn() {
    if (!isServerRunning_)
        co_return;
    QPointer<InboxViewModel> self(this);
    BusyScope busy(*this);
    InboxBackend* backend = backend_.get();
    listenerWorker_.setMaxThreadCount(1);
    // Blocks until the connections are closed, including a store call under way.
    auto work = [backend] {
        backend->stop();
        return true;
    };
    co_await runOn(listenerWorker_, std::move(work));
    if (!self)
        co_return;
    setIsServerRunning(false);
    setStatusMessage(std::string("Server stopped"));
}

void InboxViewModel::requestSearchFocus() {
    modifySearchFocusRequestID([](std::int64_t& id) { ++id; });
}

} // namespace postlark

// ListenerControl.cpp - start-up and listener control of the inbox state.
#include "inbox/ListenerControl.hpp"

#include "api/APIAccessPolicy.hpp"
#include "inbox/AssignProperty.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/StartFailure.hpp"

#include <QFuture>
#include <QPointer>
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

ListenerControl::ListenerControl(InboxViewModel& model, InboxBackend& backend, UserDefaults& defaults)
    : model_(model), backend_(backend), defaults_(defaults) {
    worker_.setMaxThreadCount(1);
}

// The worker is joined here, while the backend it may still be starting or stopping exists.
ListenerControl::~ListenerControl() = default;

QCoro::Task<> ListenerControl::start() {
    QPointer<InboxViewModel> self(&model_);
    if (model_.configuration().autoStart)
        co_await startServer();
    else
        co_await syncServerState();
    if (!self)
        co_return;
    co_await model_.refresh();
}

// Each operation waits for its turn and only then reads `isServerRunning`, so a stop asked for
// while a start runs stops what that start started.

QCoro::Task<> ListenerControl::startServer() {
    QPointer<InboxViewModel> self(&model_);
    SerialTurns::Turn turn = co_await turns_.next();
    if (self)
        co_await startServerInTurn();
}

QCoro::Task<> ListenerControl::stopServer() {
    QPointer<InboxViewModel> self(&model_);
    SerialTurns::Turn turn = co_await turns_.next();
    if (self)
        co_await stopServerInTurn();
}

QCoro::Task<> ListenerControl::toggleServer() {
    QPointer<InboxViewModel> self(&model_);
    SerialTurns::Turn turn = co_await turns_.next();
    if (!self)
        co_return;
    if (model_.isServerRunning())
        co_await stopServerInTurn();
    else
        co_await startServerInTurn();
}

QCoro::Task<> ListenerControl::syncServerState() {
    QPointer<InboxViewModel> self(&model_);
    SerialTurns::Turn turn = co_await turns_.next();
    if (self)
        model_.setIsServerRunning(backend_.isSMTPRunning());
}

QCoro::Task<> ListenerControl::startServerInTurn() {
    if (model_.isServerRunning())
        co_return;
    QPointer<InboxViewModel> self(&model_);
    InboxViewModel::BusyScope busy(model_);
    // Settings changed since the last start take effect now; the worker reads them while no other
    // listener operation can run.
    backend_.configuration = model_.configuration();
    const ServerConfiguration started = model_.configuration();
    InboxBackend* backend = &backend_;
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
    const StartOutcome outcome = co_await runOn(worker_, std::move(work));
    if (!self)
        co_return;
    if (!outcome.failed) {
        model_.setIsServerRunning(true);
        model_.setStatusMessage(listeningText(started));
        co_return;
    }
    // A taken port is told by the error's code; words like "address" also appear in other errors
    // (a bind address that is not on this computer).
    model_.setServerErrorMessage(
        outcome.portInUse ? "Port " + std::to_string(model_.configuration().port) +
                                " is already in use.\n\nAnother application may be using this port. Try a "
                                "different port in Settings, or stop the other application first."
                          : "Failed to start SMTP server:\n\n" + outcome.description);
    model_.setShowingServerError(true);
    model_.setStatusMessage(std::string("Failed to start server"));
}

QCoro::Task<> ListenerControl::stopServerInTurn() {
    if (!model_.isServerRunning())
        co_return;
    QPointer<InboxViewModel> self(&model_);
    InboxViewModel::BusyScope busy(model_);
    InboxBackend* backend = &backend_;
    // Blocks until the connections are closed, including a store call under way.
    auto work = [backend] {
        backend->stop();
        return true;
    };
    co_await runOn(worker_, std::move(work));
    if (!self)
        co_return;
    model_.setIsServerRunning(false);
    model_.setStatusMessage(std::string("Server stopped"));
}

void ListenerControl::setConfiguration(ServerConfiguration value) {
    ServerConfiguration replaced = model_.configuration_;
    if (assignProperty(model_.configuration_, std::move(value)))
        emit model_.configurationChanged();
    commitConfiguration(replaced);
}

void ListenerControl::modifyConfiguration(const std::function<void(ServerConfiguration&)>& change) {
    ServerConfiguration replaced = model_.configuration_;
    change(model_.configuration_);
    emit model_.configurationChanged();
    commitConfiguration(replaced);
}

void ListenerControl::commitConfiguration(const ServerConfiguration& replaced) {
    const ServerConfiguration& current = model_.configuration();
    if (current == replaced)
        return;
    ServerConfiguration normalised = APIAccessPolicy::ensuringToken(current);
    if (normalised == current) {
        current.save(defaults_);
        return;
    }
    // A token was generated: assigning it runs this reaction once more, which saves it.
    setConfiguration(std::move(normalised));
}

} // namespace postlark

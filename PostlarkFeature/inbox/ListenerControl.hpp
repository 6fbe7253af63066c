// ListenerControl.hpp - the inbox state's start-up sequence, the listeners' start and stop, and the commit
// of the listener settings.
#pragma once

#include "inbox/SerialTurns.hpp"
#include "model/ServerConfiguration.hpp"

#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <functional>

namespace postlark {

class InboxBackend;
class InboxViewModel;
class UserDefaults;

/// Starts and stops the SMTP listener together with the HTTP API listener, runs the start-up
/// sequence, and is the one writer of the view model's `configuration`: each assignment is committed
/// (a new value gets an API token when it needs one and is saved to the user defaults). The state it
/// reports through (`isServerRunning`, `isBusy`, `statusMessage`, the "Server Error" alert) lives on
/// the view model.
///
/// Threads: main thread only. Starts and stops take turns in request order; each blocks on one
/// worker thread of its own, never on the main thread, and resumes there. Every coroutine holds a
/// QPointer to the view model and ends without touching anything once the view model is gone.
///
/// Ownership: owned by the view model, which it references, and built after it has its backend; the
/// backend and the user defaults are borrowed. The worker thread is joined when this object goes,
/// before the view model releases the backend.
///
/// Errors: nothing throws to the caller; a start that fails becomes the "Server Error" alert and the
/// line "Failed to start server"; a stop never fails.
class ListenerControl {
public:
    ListenerControl(InboxViewModel& model, InboxBackend& backend, UserDefaults& defaults);
    ~ListenerControl();
    ListenerControl(const ListenerControl&) = delete;
    ListenerControl& operator=(const ListenerControl&) = delete;

    /// The start-up sequence: the listeners when `autoStart` is set (else only their state), then the
    /// first `refresh`.
    QCoro::Task<> start();
    QCoro::Task<> startServer();
    QCoro::Task<> stopServer();
    QCoro::Task<> toggleServer();
    /// Makes `isServerRunning` follow the SMTP listener's own flag.
    QCoro::Task<> syncServerState();

    /// Assigns the view model's `configuration` and commits it.
    void setConfiguration(ServerConfiguration value);
    /// Changes the view model's `configuration` in place (always notifies) and commits it.
    void modifyConfiguration(const std::function<void(ServerConfiguration&)>& change);

private:
    // Each runs inside its turn.
    QCoro::Task<> startServerInTurn();
    QCoro::Task<> stopServerInTurn();
    /// The reaction on `configuration`, given the value it replaced.
    void commitConfiguration(const ServerConfiguration& replaced);

    InboxViewModel& model_;
    InboxBackend& backend_;
    UserDefaults& defaults_;
    SerialTurns turns_;
    QThreadPool worker_;
};

} // namespace postlark

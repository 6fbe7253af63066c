// ListenerRestart.cpp - brings the listeners in line with a committed configuration, one run at a time.
#include "shell/ListenerRestart.hpp"

#include "shell/SettingsModel.hpp"

#include <QPointer>

namespace postlark {

ListenerRestart::ListenerRestart(SettingsModel& model, QObject* parent) : QObject(parent), model_(model) {}

// A request during a run only sets the flag; the running loop picks it up instead of a second
// coroutine starting.
void ListenerRestart::request() {
    if (running_) {
        pending_ = true;
        return;
    }
    run();
}

QCoro::Task<> ListenerRestart::run() {
    QPointer<ListenerRestart> self(this);
    running_ = true;
    // Clearing `pending_` at the top means requests arriving during this pass's awaits cause
    // exactly one more pass.
    do {
        pending_ = false;
        if (model_.isServerRunning()) {
            co_await model_.stopServer();
            // If the object was destroyed while stopping, the listener is not started again.
            if (!self)
                co_return;
            co_await model_.startServer();
        } else if (model_.configuration().autoStart) {
            co_await model_.startServer();
        }
        if (!self)
            co_return;
    } while (pending_);
    // Cleared only after the loop, so `request` keeps deferring until no pass is pending.
    running_ = false;
    emit idle();
}

} // namespace postlark

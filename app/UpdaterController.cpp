// UpdaterController.cpp - starts the updater, schedules its first check and publishes whether one can start.
#include "UpdaterController.hpp"

#include "platform/BuildConfiguration.hpp"
#include "shell/UpdateCheckBridge.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

namespace postlark {

namespace {

/// Runs `step` on the application's thread: at once when called there, else queued to it.
void onMainThread(std::function<void()> step) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(step), Qt::QueuedConnection);
}

} // namespace

bool UpdaterController::isUpdaterConfigured(std::optional<std::string_view> publicKey) {
    return publicKey && !publicKey->empty() && !publicKey->starts_with(placeholderPrefix);
}

std::optional<std::string_view> UpdaterController::buildPublicKey() {
#ifdef POSTLARK_UPDATE_PUBLIC_KEY
    return std::string_view(POSTLARK_UPDATE_PUBLIC_KEY);
#else
    return std::nullopt;
#endif
}

UpdaterController::UpdaterController(std::shared_ptr<Updater> updater,
                                     std::optional<std::string_view> publicKey, UpdateCheckBridge& bridge,
                                     QObject* parent)
    : QObject(parent), updater_(std::move(updater)) {
    const bool configured = isUpdaterConfigured(publicKey);
    if (configured) {
        updater_->start();
        updater_->setAutomaticallyChecksForUpdates(true);
        // The check belongs to the updater: it runs even when this controller is gone by then.
        QTimer::singleShot(backgroundCheckDelay, Qt::PreciseTimer,
                           [updater = updater_] { updater->checkForUpdatesInBackground(); });
    }

    QPointer<UpdaterController> self(this);
    updater_->observeCanCheckForUpdates([self](bool canCheck) {
        onMainThread([self, canCheck] {
            if (self)
                self->setCanCheckForUpdates(canCheck);
        });
    });
    bridge.setAction([self] {
        if (self)
            self->checkForUpdates();
    });
    // The bridge hears a report one loop turn after this controller, whatever thread it came from.
    QPointer<UpdateCheckBridge> target(&bridge);
    updater_->observeCanCheckForUpdates([target](bool canCheck) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, canCheck] {
                if (target)
                    target->setCanCheck(canCheck);
            },
            Qt::QueuedConnection);
    });
}

void UpdaterController::checkForUpdates() {
    updater_->checkForUpdates();
}

void UpdaterController::setCanCheckForUpdates(bool value) {
    if (value == canCheckForUpdates_)
        return;
    canCheckForUpdates_ = value;
    emit canCheckForUpdatesChanged();
}

} // namespace postlark

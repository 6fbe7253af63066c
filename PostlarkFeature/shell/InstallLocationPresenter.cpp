// InstallLocationPresenter.cpp - the install-location notice as the main window asks for it.
#include "shell/InstallLocationPresenter.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"
#include "platform/SystemInstallProbes.hpp"
#include "shell/AppInstallLocation.hpp"
#include "shell/InstallLocationNoticeView.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace postlark {

InstallLocationPresenter::InstallLocationPresenter(InboxViewModel& model)
    : model_(model), relocator_(SystemInstallProbes::shared(), launcher_, *this) {}

bool InstallLocationPresenter::isInstalled() {
    return AppInstallLocation::status() == AppInstallLocation::Status::installed;
}

void InstallLocationPresenter::showNotice(QWidget* window, std::function<void()> onSuppress,
                                          std::function<void()> onClosed) {
    auto* notice = new InstallLocationNoticeView(AppInstallLocation::status(), relocator_,
                                                 std::move(onSuppress), window);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(notice, &QDialog::finished, notice, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    notice->open();
}

void InstallLocationPresenter::stopListeners(std::function<void(bool wereRunning)> stopped) {
    const bool wereRunning = model_.isServerRunning();
    // The new copy binds the same ports at once, so it starts only after this stop has finished.
    auto stop = [](QPointer<InboxViewModel> model, std::function<void(bool)> stopped,
                   bool wereRunning) -> QCoro::Task<> {
        co_await model->listener().stopServer();
        if (model)
            stopped(wereRunning);
    };
    // GCC 12 mishandles temporaries passed straight into a coroutine call: name them first.
    QPointer<InboxViewModel> model(&model_);
    stop(model, std::move(stopped), wereRunning);
}

void InstallLocationPresenter::startListeners() {
    model_.listener().startServer();
}

void InstallLocationPresenter::quit() {
    QCoreApplication::quit();
}

} // namespace postlark

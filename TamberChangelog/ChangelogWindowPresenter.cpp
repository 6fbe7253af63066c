// ChangelogWindowPresenter.cpp - the What's New window and the rule that opens it after an update.
#include "TamberChangelog/ChangelogWindowPresenter.hpp"

#include "TamberChangelog/ChangelogView.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace tamber {

const QString ChangelogWindowPresenter::lastSeenVersionKey =
    QStringLiteral("TamberChangelog.LastSeenVersion");

ChangelogWindowPresenter::ChangelogWindowPresenter(QString appName, QUrl feedURL, PoolRunner runOnPool,
                                                   QObject* parent)
    : QObject(parent), appName_(std::move(appName)), feedURL_(std::move(feedURL)),
      runOnPool_(std::move(runOnPool)) {}

ChangelogWindowPresenter::~ChangelogWindowPresenter() = default;

void ChangelogWindowPresenter::show() {
    // The window is built once and kept, so later calls only bring it forward. The view gets the
    // same URL and pool, with the window as its parent.
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        window_->setWindowTitle(tr("What's New in %1").arg(appName_));
        window_->setAccessibleName(window_->windowTitle());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new ChangelogView(feedURL_, runOnPool_, window_.get());
        layout->addWidget(view_);
        window_->setMinimumSize(400, 320);
        window_->resize(480, 560);
        // The window is centred on the primary screen's available area. With no primary screen, it
        // keeps the system's placement.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    // A minimised window comes back too, as the menu command promises to show it.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ChangelogWindowPresenter::showIfUpdated(const QString& version, KeyValueStore& store) {
    // The running version is stored before the comparison, so each version opens the window at
    // most once. With "1.2" stored and "1.3" running, it stores "1.3" and shows; the next launch
    // with "1.3" returns.
    const std::optional<QString> lastSeen = store.text(lastSeenVersionKey);
    store.setText(lastSeenVersionKey, version);
    // No stored value, as on a first run, opens nothing.
    if (!lastSeen || *lastSeen == version)
        return;
    show();
}

} // namespace tamber

// ChangelogWindowPresenter.hpp - the What's New window and the rule that opens it after an update.
#pragma once

#include "TamberChangelog/KeyValueStore.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace tamber {

class ChangelogView;

/// Owns the host's What's New window: one top-level window, made at the first `show` and kept for
/// the presenter's life (closing only hides it, so the view keeps its state and place). The host
/// makes one presenter for the process with its display name, the changelog's URL and its pool.
///
/// Threading: main thread only. No operation fails; a failed download shows inside the window.
class ChangelogWindowPresenter : public QObject {
    Q_OBJECT

public:
    /// The preference under which the running version is recorded.
    static const QString lastSeenVersionKey;

    ChangelogWindowPresenter(QString appName, QUrl feedURL, PoolRunner runOnPool, QObject* parent = nullptr);
    ~ChangelogWindowPresenter() override;

    /// Opens the window, or brings the existing one forward (Wayland may refuse to give it focus).
    void show();
    /// Records `version` under `lastSeenVersionKey` and shows the window when a different version
    /// was recorded before. A missing or non-text value counts as none: it is replaced, nothing opens.
    void showIfUpdated(const QString& version, KeyValueStore& store);

    /// The window; null before the first `show`.
    QWidget* window() const { return window_.get(); }
    ChangelogView* view() const { return view_; }

private:
    QString appName_;
    QUrl feedURL_;
    PoolRunner runOnPool_;
    std::unique_ptr<QWidget> window_;
    ChangelogView* view_ = nullptr;
};

} // namespace tamber

// UpdateCheckBridge.hpp - the update controller's can-check state and check action for the settings.
#pragma once

#include <QObject>

#include <functional>

namespace postlark {

/// Carries whether an update check can start now and the action that starts one, so the settings
/// window's About tab offers "Check for Updates…" without knowing the updater. The application's
/// update controller fills it; until then `canCheck` is false and there is no action.
///
/// Threading: main thread only. Ownership: belongs to its creator (the application object, which
/// hands it to its update controller and its settings window). Errors: none; `checkForUpdates`
/// without an action does nothing.
class UpdateCheckBridge final : public QObject {
    Q_OBJECT

public:
    /// Why "Check for Updates…" is greyed out where no check can start: the tooltip and accessible
    /// description of the menu item and of the About tab's button.
    static QString packageUpdatesNote();

    UpdateCheckBridge() = default;

    bool canCheck() const { return canCheck_; }
    /// Notifies only when the value differs.
    void setCanCheck(bool value);

    const std::function<void()>& action() const { return action_; }
    /// Always notifies.
    void setAction(std::function<void()> action);

    /// Runs the action when one is installed.
    void checkForUpdates();

signals:
    void canCheckChanged();
    void actionChanged();

private:
    bool canCheck_ = false;
    std::function<void()> action_;
};

} // namespace postlark

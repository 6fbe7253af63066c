// SettingsNavigator.hpp - the settings window's selected tab and the action that opens the window.
#pragma once

#include <QObject>

#include <functional>

namespace postlark {

/// The one place that knows which settings tab is selected, so code outside the settings window
/// (the About menu command) can switch it and bring the window up. The window binds its tabs to
/// `selection` both ways; the application installs `openAction`, the last installed one wins and
/// it is never cleared.
///
/// Threading: main thread. Ownership: belongs to its creator (the application makes one for the
/// process and hands it to the settings window). Errors: none.
class SettingsNavigator final : public QObject {
    Q_OBJECT

public:
    enum class Tab { general, apps, about };

    /// A navigator on `general` with no open action.
    explicit SettingsNavigator(QObject* parent = nullptr);

    Tab selection() const { return selection_; }
    /// Stores `tab`; `selectionChanged` is emitted only when it differs from the current one.
    void setSelection(Tab tab);

    const std::function<void()>& openAction() const { return openAction_; }
    /// Replaces the action that shows the settings window; storing it notifies nobody.
    void setOpenAction(std::function<void()> action);

    /// Selects `about` and then runs the open action when one is installed.
    void openAbout();

signals:
    void selectionChanged();

private:
    Tab selection_ = Tab::general;
    std::function<void()> openAction_;
};

} // namespace postlark

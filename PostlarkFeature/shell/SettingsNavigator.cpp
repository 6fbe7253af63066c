// SettingsNavigator.cpp - the settings window's selected tab and the action that opens the window.
#include "shell/SettingsNavigator.hpp"

#include <utility>

namespace postlark {

SettingsNavigator::SettingsNavigator(QObject* parent) : QObject(parent) {}

void SettingsNavigator::setSelection(Tab tab) {
    if (tab == selection_)
        return;
    selection_ = tab;
    emit selectionChanged();
}

void SettingsNavigator::setOpenAction(std::function<void()> action) {
    openAction_ = std::move(action);
}

void SettingsNavigator::openAbout() {
    setSelection(Tab::about);
    // A copy, so an action that installs another one while running does not destroy itself.
    if (auto action = openAction_)
        action();
}

} // namespace postlark

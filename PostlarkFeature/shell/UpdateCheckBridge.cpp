// UpdateCheckBridge.cpp - the update controller's can-check state and check action for the settings.
#include "shell/UpdateCheckBridge.hpp"

#include <utility>

namespace postlark {

QString UpdateCheckBridge::packageUpdatesNote() {
    return QStringLiteral("Postlark is updated through its package: the system's package manager installs "
                          "new versions.");
}

void UpdateCheckBridge::setCanCheck(bool value) {
    if (value == canCheck_)
        return;
    canCheck_ = value;
    emit canCheckChanged();
}

void UpdateCheckBridge::setAction(std::function<void()> action) {
    action_ = std::move(action);
    emit actionChanged();
}

void UpdateCheckBridge::checkForUpdates() {
    if (action_)
        action_();
}

} // namespace postlark

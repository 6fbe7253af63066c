// AccessibleActions.hpp - activating a control the way assistive technology does.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QWidget>

namespace postlark::testing {

/// Activates `widget` through its accessibility interface, as a screen reader does: the first of
/// the press and toggle actions it offers. Answers false when it offers neither, so it cannot be
/// activated that way.
inline bool activateAccessibly(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions)
        return false;
    const QStringList offered = actions->actionNames();
    for (const QString& name :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        if (offered.contains(name)) {
            actions->doAction(name);
            return true;
        }
    }
    return false;
}

/// Calls the press and the toggle action of `widget` whether it offers them or not, as a client
/// holding a stale action list would.
inline void forceAccessibleActions(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr) {
        actions->doAction(QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::toggleAction());
    }
}

/// Whether forcing the press and toggle actions of `button` activates it. Qt's push buttons click a
/// moment after an accessible press, but show pressed at once.
inline bool activatedWhenForced(QAbstractButton* button) {
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QSignalSpy toggles(button, &QAbstractButton::toggled);
    forceAccessibleActions(button);
    return clicks.count() + toggles.count() > 0 || button->isDown();
}

} // namespace postlark::testing

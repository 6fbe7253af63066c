// AccessibleMenuItem.cpp - a menu item as screen readers see it, with a description of its own.
#include "widgets/AccessibleMenuItem.hpp"

#include <QAccessible>
#include <QAction>
#include <QMenu>

namespace postlark {

namespace {

// Its presence, even holding an empty text, marks an action to be served by this interface, and
// its value is the description read back in `text`.
constexpr const char* descriptionProperty = "postlarkAccessibleDescription";

// Qt calls installed factories when it builds an accessible interface; returning nullptr lets Qt
// fall back to its own menu item. Only actions that have been passed to `describe` carry the
// property, so every other action keeps Qt's default interface.
QAccessibleInterface* describedMenuItem(const QString& className, QObject* object) {
    if (className != QLatin1String("QAction") || !object || !object->property(descriptionProperty).isValid())
        return nullptr;
    return new AccessibleMenuItem(static_cast<QAction*>(object));
}

} // namespace

void AccessibleMenuItem::describe(QAction* action, const QString& description) {
    // The static's initialiser installs the factory on the first call only; later calls skip it.
    static const bool installed = (QAccessible::installFactory(&describedMenuItem), true);
    (void)installed;
    const QVariant before = action->property(descriptionProperty);
    action->setProperty(descriptionProperty, description);
    // A change event goes out only when a description existed before and its text differs, so the
    // enabling first call and repeats of the same text notify nothing.
    if (before.isValid() && before.toString() != description) {
        QAccessibleEvent changed(action, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

AccessibleMenuItem::AccessibleMenuItem(QAction* action) : action_(action) {}

bool AccessibleMenuItem::isValid() const {
    // The QPointer turns null once the action is deleted, so from then on the interface reports
    // itself invalid.
    return action_;
}

QObject* AccessibleMenuItem::object() const {
    return action_;
}

QWindow* AccessibleMenuItem::window() const {
    QMenu* holder = menu();
    return holder ? holder->windowHandle() : nullptr;
}

// An action can sit in several menus; the visible one is preferred so that parent, window and rect
// describe the menu actually on screen.
QMenu* AccessibleMenuItem::menu() const {
    if (!action_)
        return nullptr;
    QMenu* first = nullptr;
    for (QObject* holder : action_->associatedObjects()) {
        auto* candidate = qobject_cast<QMenu*>(holder);
        if (!candidate)
            continue;
        if (candidate->isVisible())
            return candidate;
        if (!first)
            first = candidate;
    }
    return first;
}

QAccessibleInterface* AccessibleMenuItem::parent() const {
    return QAccessible::queryAccessibleInterface(menu());
}

QAccessibleInterface* AccessibleMenuItem::child(int) const {
    return nullptr;
}

int AccessibleMenuItem::childCount() const {
    return 0;
}

int AccessibleMenuItem::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QAccessibleInterface* AccessibleMenuItem::childAt(int, int) const {
    return nullptr;
}

QString AccessibleMenuItem::text(QAccessible::Text kind) const {
    if (!action_)
        return {};
    switch (kind) {
    case QAccessible::Name: {
        QString name = action_->text();
        // Drops the mnemonic marker, so "&Open" is read as "Open".
        return name.remove(QLatin1Char('&'));
    }
    case QAccessible::Description:
        return action_->property(descriptionProperty).toString();
    case QAccessible::Accelerator:
        return action_->shortcut().toString(QKeySequence::NativeText);
    default:
        return {};
    }
}

void AccessibleMenuItem::setText(QAccessible::Text, const QString&) {}

QRect AccessibleMenuItem::rect() const {
    QMenu* holder = menu();
    if (!holder || !action_)
        return {};
    // actionGeometry is relative to the menu; accessibility rects are in screen coordinates, hence
    // the mapping of the top-left corner.
    const QRect local = holder->actionGeometry(action_);
    return QRect(holder->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role AccessibleMenuItem::role() const {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State AccessibleMenuItem::state() const {
    QAccessible::State state;
    QMenu* holder = menu();
    // With the action deleted, or no menu holding it, only the invalid flag is reported.
    if (!action_ || !holder) {
        state.invalid = true;
        return state;
    }
    state.disabled = !action_->isEnabled();
    // The item counts as invisible when either the action or its menu is hidden.
    state.invisible = !action_->isVisible() || !holder->isVisible();
    state.focusable = action_->isEnabled();
    // The menu's active action is the highlighted one, which a screen reader treats as focused.
    state.focused = holder->activeAction() == action_;
    state.checkable = action_->isCheckable();
    state.checked = action_->isChecked();
    return state;
}

void* AccessibleMenuItem::interface_cast(QAccessible::InterfaceType type) {
    // Only the action interface is offered, as the class implements no other.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList AccessibleMenuItem::actionNames() const {
    // Disabled items offer no action, and doAction repeats the check, so a screen reader cannot
    // trigger a disabled item.
    return action_ && action_->isEnabled() ? QStringList{pressAction()} : QStringList{};
}

void AccessibleMenuItem::doAction(const QString& actionName) {
    if (action_ && action_->isEnabled() && actionName == pressAction())
        action_->trigger();
}

QStringList AccessibleMenuItem::keyBindingsForAction(const QString&) const {
    return {};
}

} // namespace postlark

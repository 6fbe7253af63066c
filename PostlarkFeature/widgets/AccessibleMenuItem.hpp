// AccessibleMenuItem.hpp - a menu item as screen readers see it, with a description of its own.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;

namespace postlark {

/// Qt's own accessible menu items answer only their name and shortcut; an action given a
/// description here is served by this interface instead, which answers the description too (a
/// greyed-out item can say why). `describe` must be called before the menu is first read by a
/// screen reader, as Qt keeps the interface it made first; call it once with an empty text to
/// enable it, then change the text freely.
///
/// Threading: main thread. Ownership: Qt's accessibility cache owns the interface; the action is
/// watched, not owned. Errors: none; a deleted action makes the interface invalid.
class AccessibleMenuItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    /// Sets the description a screen reader hears for `action` (empty: none).
    static void describe(QAction* action, const QString& description);

    explicit AccessibleMenuItem(QAction* action);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    /// The shown menu that holds the action, else the first that does.
    QMenu* menu() const;

    QPointer<QAction> action_;
};

} // namespace postlark

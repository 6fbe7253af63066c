// AccessibleTree.hpp - a window's accessibility tree as a screen reader walks it, and its faults.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <ostream>
#include <vector>

namespace postlark::testing {

/// One node of the tree as the walk meets it.
struct AccessibleNode {
    QAccessibleInterface* node = nullptr;
    QString path;        ///< names (and object names or classes) from the root down
    bool hidden = false; ///< its widget, or one above it, is not visible
    /// Below a combo box, the box: its options are served while the list is closed, as screen
    /// readers expect of a combo box, and count as shown while the box is.
    QComboBox* comboOptions = nullptr;
};

/// Calls `visit` for every node below `root` reached through each interface's children, as the
/// AT-SPI bridge serves them (not through widget parentage).
inline void walkAccessibleTree(QWidget* root, const std::function<void(const AccessibleNode&)>& visit) {
    std::vector<AccessibleNode> pending{
        {QAccessible::queryAccessibleInterface(root), root->objectName(), false}};
    for (int visited = 0; !pending.empty() && visited < 100000; ++visited) {
        AccessibleNode current = pending.back();
        pending.pop_back();
        QAccessibleInterface* node = current.node;
        if (!node || !node->isValid())
            continue;
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (!current.comboOptions)
            current.hidden = current.hidden || (widget && !widget->isVisible());
        QString label = node->text(QAccessible::Name);
        if (widget)
            label += QLatin1Char('#') + (widget->objectName().isEmpty()
                                             ? QString::fromLatin1(widget->metaObject()->className())
                                             : widget->objectName());
        current.path += QStringLiteral(" > ") + label;
        visit(current);
        // A web view's content is the page's, served by the engine (whose interfaces the
        // sanitizer cannot type-check); the walk ends at the view.
        if (widget && widget->inherits("QWebEngineView"))
            continue;
        QComboBox* comboOptions =
            current.comboOptions ? current.comboOptions : qobject_cast<QComboBox*>(widget);
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back({node->child(i), current.path, current.hidden, comboOptions});
    }
}

/// One node a screen reader can act on although a person cannot see it, or hears wrongly.
struct AccessibleFault {
    QString where;
    QString what;

    friend std::ostream& operator<<(std::ostream& out, const AccessibleFault& fault) {
        return out << fault.where.toStdString() << ": " << fault.what.toStdString();
    }
};

/// Every node below `root` that is hidden yet offers an action, and every node whose description
/// is its tooltip's markup (Qt serves the tooltip when a widget has no description of its own).
inline std::vector<AccessibleFault> accessibleFaults(QWidget* root) {
    std::vector<AccessibleFault> faults;
    walkAccessibleTree(root, [&](const AccessibleNode& found) {
        QAccessibleActionInterface* actions = found.node->actionInterface();
        const QStringList offered = actions && found.hidden ? actions->actionNames() : QStringList();
        // Qt's combo box lists its press, and its options their toggle, in every state: a hidden
        // one must neither open its list nor change its choice on them.
        if (auto* combo =
                found.comboOptions ? found.comboOptions : qobject_cast<QComboBox*>(found.node->object());
            combo && !offered.isEmpty()) {
            const int choice = combo->currentIndex();
            for (const QString& action : offered)
                actions->doAction(action);
            if (combo->view()->isVisible() || combo->currentIndex() != choice) {
                combo->hidePopup();
                faults.push_back(
                    {found.path, QStringLiteral("hidden, acts on ") + offered.join(QLatin1Char(','))});
            }
        } else if (!offered.isEmpty())
            faults.push_back(
                {found.path, QStringLiteral("hidden, offers ") + offered.join(QLatin1Char(','))});
        const QString description = found.node->text(QAccessible::Description);
        if (auto* widget = qobject_cast<QWidget*>(found.node->object());
            widget && Qt::mightBeRichText(description) && description == widget->toolTip())
            faults.push_back({found.path, QStringLiteral("markup in the description: ") + description});
    });
    return faults;
}

/// The shown node below `root` whose name is `name`, or null.
inline QAccessibleInterface* shownAccessibleNamed(QWidget* root, const QString& name) {
    QAccessibleInterface* match = nullptr;
    walkAccessibleTree(root, [&](const AccessibleNode& found) {
        if (!match && !found.hidden && found.node->text(QAccessible::Name) == name)
            match = found.node;
    });
    return match;
}

} // namespace postlark::testing

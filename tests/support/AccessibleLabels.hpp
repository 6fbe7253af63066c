// AccessibleLabels.hpp - what a screen reader hears of every text label under a widget.
#pragma once

#include "widgets/ElidedLabel.hpp"

#include <QAccessible>
#include <QLabel>
#include <QString>
#include <QTextDocumentFragment>
#include <QWidget>

#include <vector>

namespace postlark::testing {

/// One visible text label as the accessibility tree (what the AT-SPI bridge serves) exposes it.
struct AccessibleLabel {
    QString shown;   ///< the label's text
    QString name;    ///< its accessible name
    QString content; ///< its text interface's content, when it has one
    QAccessible::Role role = QAccessible::NoRole;

    /// Whether a screen reader reads the text itself as a label's, not only a caption in its place.
    bool readsItsText() const {
        return role == QAccessible::StaticText && (name == shown || content == shown);
    }
};

/// Walks the accessibility tree below `root` and reports every shown QLabel and ElidedLabel with
/// text.
inline std::vector<AccessibleLabel> accessibleLabels(QWidget* root) {
    std::vector<AccessibleLabel> labels;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (!widget || !widget->isVisibleTo(root))
            continue;
        QString shown;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A link label shows the words of its markup.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            shown = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        } else if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
            shown = elided->text();
        else
            continue;
        if (shown.isEmpty())
            continue;
        AccessibleLabel found{shown, node->text(QAccessible::Name), {}, node->role()};
        if (QAccessibleTextInterface* text = node->textInterface())
            found.content = text->text(0, text->characterCount());
        labels.push_back(found);
    }
    return labels;
}

} // namespace postlark::testing

// ColumnSearchField.cpp - the search field at the top of a list column.
#include "window/ColumnSearchField.hpp"

#include "widgets/PlainText.hpp"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace postlark {

ColumnSearchField::ColumnSearchField(std::int64_t initialFocusTrigger, QWidget* parent)
    : QLineEdit(parent), lastTrigger_(initialFocusTrigger) {
    setClearButtonEnabled(true);
    // The clear button is Qt's own child widget; screen readers need a name for it too. Qt hides it
    // while the field is empty but leaves it pressable through assistive technology: its action is
    // enabled exactly while there is text to clear.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        button->setAccessibleName(QStringLiteral("Clear Search"));
        if (QAction* clear = button->defaultAction()) {
            clear->setEnabled(!text().isEmpty());
            connect(this, &QLineEdit::textChanged, clear,
                    [clear](const QString& now) { clear->setEnabled(!now.isEmpty()); });
        }
    }
    setAccessibleName(tr("Search"));
}

void ColumnSearchField::apply(const QString& text, const QString& placeholder, std::int64_t focusTrigger) {
    // setText moves the cursor to the end and drops the undo history, so only a different text is set.
    if (this->text() != text)
        setText(text);
    // "Search in " and a mailbox or tag name, which may hold anything.
    setPlaceholderText(PlainText::singleLine(placeholder));
    if (lastTrigger_ == focusTrigger)
        return;
    lastTrigger_ = focusTrigger;
    // After the update that asked for it; the field may be gone or out of its window by then.
    QTimer::singleShot(0, this, [field = QPointer<ColumnSearchField>(this)] {
        if (field && !field->isWindow())
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

} // namespace postlark

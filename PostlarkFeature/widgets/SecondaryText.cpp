// SecondaryText.cpp - draws a widget's text in the secondary label colour of the window it sits in.
#include "widgets/SecondaryText.hpp"

#include "widgets/WindowPalette.hpp"

#include <QEvent>
#include <QPlainTextEdit>
#include <QWidget>

namespace postlark {

SecondaryText::SecondaryText(QWidget* widget) : QObject(widget) {}

void SecondaryText::install(QWidget* widget) {
    widget->installEventFilter(new SecondaryText(widget));
    recolour(widget);
}

void SecondaryText::recolour(QWidget* widget) {
    // The inherited text colour is the parent's; the widget's own is the one set here.
    const QWidget* source = widget->parentWidget() ? widget->parentWidget() : widget;
    QPalette own = widget->palette();
    const QColor colour = WindowPalette::secondaryLabel(source->palette());
    own.setColor(QPalette::WindowText, colour);
    // A text edit (the wrapping label) draws its text in the text colour.
    if (qobject_cast<QPlainTextEdit*>(widget))
        own.setColor(QPalette::Text, colour);
    // Setting an equal palette sends no change event, so this does not recurse.
    widget->setPalette(own);
}

bool SecondaryText::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolour(static_cast<QWidget*>(watched));
    return false;
}

} // namespace postlark

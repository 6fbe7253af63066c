// DisabledWhileHidden.cpp - keeps a container disabled while it is hidden.
#include "window/DisabledWhileHidden.hpp"

#include <QEvent>
#include <QStackedWidget>
#include <QWidget>

namespace postlark {

void DisabledWhileHidden::apply(QWidget* container) {
    new DisabledWhileHidden(container);
}

void DisabledWhileHidden::applyToPages(QStackedWidget* pages) {
    for (int page = 0; page < pages->count(); ++page)
        apply(pages->widget(page));
}

DisabledWhileHidden::DisabledWhileHidden(QWidget* container) : QObject(container) {
    container->installEventFilter(this);
    // A child never shown or hidden by hand counts as hidden until its window shows, and is shown then.
    container->setEnabled(!container->isHidden() ||
                          !container->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool DisabledWhileHidden::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = static_cast<QWidget*>(watched);
    // Hidden and shown by its owner (hide(), setVisible, a stack changing pages), not with its window.
    if (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)
        widget->setEnabled(event->type() == QEvent::ShowToParent);
    // Qt enables some of its own controls whatever their visibility (a toolbar's overflow button).
    else if (event->type() == QEvent::EnabledChange && widget->isEnabled() && widget->isHidden() &&
             widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->setEnabled(false);
    return QObject::eventFilter(watched, event);
}

} // namespace postlark

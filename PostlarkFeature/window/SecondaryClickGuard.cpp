// SecondaryClickGuard.cpp - keeps a list's secondary click to its menu.
#include "window/SecondaryClickGuard.hpp"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace postlark {

void SecondaryClickGuard::apply(QAbstractItemView* view) {
    new SecondaryClickGuard(view);
}

SecondaryClickGuard::SecondaryClickGuard(QAbstractItemView* view) : QObject(view) {
    // The viewport gets the pointer's events; a filter installed last runs first.
    view->viewport()->installEventFilter(this);
}

bool SecondaryClickGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace postlark

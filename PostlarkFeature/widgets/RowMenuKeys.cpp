// RowMenuKeys.cpp - opens a list's row menu from the keyboard, for the current row.
#include "widgets/RowMenuKeys.hpp"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace postlark {

bool RowMenuKeys::isMenuKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Menu && event.modifiers() == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

std::optional<QPoint> RowMenuKeys::pointForCurrentRow(QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    if (!current.isValid())
        return std::nullopt;
    view.scrollTo(current);
    const QRect rect = view.visualRect(current);
    return view.viewport()->mapToGlobal(
        QPoint(rect.left() + rect.width() / 3, rect.top() + rect.height() / 2));
}

} // namespace postlark

// RowMenuKeys.hpp - opens a list's row menu from the keyboard, for the current row.
#pragma once

#include <QPoint>

#include <optional>

class QAbstractItemView;
class QKeyEvent;

namespace postlark {

/// The Menu key and Shift+F10 ask for the current row's menu, as a right click asks for the menu
/// of the row under the pointer. The menu opens inside the row, a third of its width in and half
/// its height down, so it points at the row it is about.
///
/// Threading: main thread. Errors: none.
struct RowMenuKeys {
    /// Whether `event` is the Menu key without modifiers or Shift+F10.
    static bool isMenuKey(const QKeyEvent& event);
    /// Scrolls `view` to its current row and answers the global point its menu opens at; nothing
    /// without a current row.
    static std::optional<QPoint> pointForCurrentRow(QAbstractItemView& view);
};

} // namespace postlark

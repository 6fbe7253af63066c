// AppRowDelegate.hpp - paints one catalogue entry as a card: icon, name, subtitle, arrow.
#pragma once

#include <QStyledItemDelegate>

namespace tamber {

/// Paints rows of `AppsListModel`: a rounded card on the control background, the 48-pixel icon or a
/// tinted placeholder, the name, at most two lines of subtitle and an arrow. While the pointer is
/// over a row (the view tracks the mouse) its border shows in the entry's tint and its arrow
/// brightens. The tint is the entry's colour, else the palette's accent. Main thread; stateless.
class AppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int padding = 12;
    static constexpr int spacing = 14;
    static constexpr int iconSize = 48;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tamber

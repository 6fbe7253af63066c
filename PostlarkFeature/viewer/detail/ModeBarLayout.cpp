// ModeBarLayout.cpp - the mode bar's two arrangements: one row when it fits, else two.
#include "viewer/detail/ModeBarLayout.hpp"

#include <QWidget>

#include <algorithm>

namespace postlark {

namespace {

// These are item indexes in the order the items were added; `MessageModeBar` adds the mode picker,
// then the width picker, then the Save menu.
enum Slot { modePicker = 0, widthPicker = 1, saveMenu = 2 };

} // namespace

ModeBarLayout::ModeBarLayout(QWidget* parent) : ItemListLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

QSize ModeBarLayout::hintAt(int index) const {
    QLayoutItem* item = itemAt(index);
    // A missing or hidden item counts as size 0, so a hidden width picker takes no room in any
    // arrangement.
    if (!item || item->isEmpty())
        return {};
    return item->sizeHint();
}

int ModeBarLayout::oneRowWidth() const {
    const QSize width = hintAt(widthPicker);
    // The spacing comes only with a visible width picker. For example, with hints 300, 120 and 80
    // and spacing s, the width is 300+s+120+s+80; with the picker hidden it is 300+s+80.
    return hintAt(modePicker).width() + (width.isEmpty() ? 0 : spacingInRow + width.width()) + spacingInRow +
           hintAt(saveMenu).width();
}

bool ModeBarLayout::fitsOneRow(int width) const {
    const QMargins m = contentsMargins();
    return oneRowWidth() <= width - m.left() - m.right();
}

int ModeBarLayout::rowHeight(std::initializer_list<int> indexes) const {
    int height = 0;
    for (int index : indexes)
        height = std::max(height, hintAt(index).height());
    return height;
}

int ModeBarLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Two rows give the mode picker's height plus the row spacing plus the taller of the width
    // picker and the Save menu.
    const int rows = fitsOneRow(width)
                         ? rowHeight({modePicker, widthPicker, saveMenu})
                         : rowHeight({modePicker}) + spacingBetweenRows + rowHeight({widthPicker, saveMenu});
    return rows + m.top() + m.bottom();
}

QSize ModeBarLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const int width = oneRowWidth() + m.left() + m.right();
    // The hinted width is the one-row width, so the hinted height is a single row.
    return {width, heightForWidth(width)};
}

QSize ModeBarLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    // The mode picker keeps its ideal width and may stick out of a narrower column; only the second
    // row sets the minimum.
    const int width = hintAt(widthPicker).width() + spacingInRow + hintAt(saveMenu).width();
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

void ModeBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    auto place = [this](int index, int x, int top, int height) {
        QLayoutItem* item = itemAt(index);
        if (!item || item->isEmpty())
            return;
        const QSize size = item->sizeHint();
        // Each item keeps its hinted size and is centred vertically in its row; for example, a
        // 22-high item in a 28-high row starts 3 below the row top.
        item->setGeometry(QRect(QPoint(x, top + (height - size.height()) / 2), size));
    };
    const QSize width = hintAt(widthPicker);
    const QSize save = hintAt(saveMenu);
    if (fitsOneRow(rect.width())) {
        const int height = rowHeight({modePicker, widthPicker, saveMenu});
        place(modePicker, area.left(), area.top(), height);
        place(widthPicker, area.left() + hintAt(modePicker).width() + spacingInRow, area.top(), height);
        // `right()` is the last pixel inside the area, so `right() + 1 - width` puts the Save menu
        // flush against the right edge.
        place(saveMenu, area.right() + 1 - save.width(), area.top(), height);
        return;
    }
    const int first = rowHeight({modePicker});
    place(modePicker, area.left(), area.top(), first);
    const int secondTop = area.top() + first + spacingBetweenRows;
    const int second = rowHeight({widthPicker, saveMenu});
    place(widthPicker, area.left(), secondTop, second);
    // The Save menu sits at the right but never further left than just past the width picker.
    // Below the minimum width it therefore runs past the right edge rather than overlapping the
    // width picker.
    place(saveMenu,
          std::max(area.left() + (width.isEmpty() ? 0 : width.width() + spacingInRow),
                   area.right() + 1 - save.width()),
          secondTop, second);
}

} // namespace postlark

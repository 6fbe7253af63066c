// SideBySideLayout.cpp - two items side by side where there is room, else one above the other.
#include "viewer/checks/SideBySideLayout.hpp"

#include <algorithm>

namespace postlark {

// Margins start at zero so only the spacings set the distances. Every computation reads
// `contentsMargins()` again, so margins set later still count.
SideBySideLayout::SideBySideLayout(Spacings spacings, QWidget* parent)
    : ItemListLayout(parent), spacings_(spacings) {
    setContentsMargins(0, 0, 0, 0);
}

// `addChildLayout` makes this layout the parent of `layout`, and `addItem` appends it to the item
// list. The first item added becomes the leading one and the second the trailing one.
void SideBySideLayout::addLayout(QLayout* layout) {
    addChildLayout(layout);
    addItem(layout);
}

// An absent or empty item, for example one holding only a hidden widget, takes no room: it counts
// as 0 by 0.
QSize SideBySideLayout::leadingSize() const {
    QLayoutItem* item = leading();
    return item && !item->isEmpty() ? item->sizeHint() : QSize(0, 0);
}

// The trailing item's height at `width` is its height-for-width when it has one, otherwise its
// fixed hinted height, whatever the width.
int SideBySideLayout::trailingHeight(int width) const {
    QLayoutItem* item = trailing();
    if (!item || item->isEmpty())
        return 0;
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// Example with no margins, a leading item 176 wide, `spacing` 24, `trailingGap` 16 and
// `trailingMinimum` 240. At width 600, 600 - 176 - 24 - 16 = 384, which is at least 240, so the
// items stand side by side. At width 400 the rest is 184, so they are stacked.
bool SideBySideLayout::isSideBySide(int width) const {
    const QMargins m = contentsMargins();
    const QLayoutItem* item = trailing();
    const int wanted =
        std::max(spacings_.trailingMinimum, item && !item->isEmpty() ? item->minimumSize().width() : 0);
    return width - m.left() - m.right() - leadingSize().width() - spacings_.spacing - spacings_.trailingGap >=
           wanted;
}

// Side by side, the height is the taller of the two, the trailing item measured at the width left
// to it. Stacked, it is the leading height plus `stackedSpacing` plus the trailing height at the
// full inner width. The vertical margins are added in both cases.
int SideBySideLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    const QSize lead = leadingSize();
    if (isSideBySide(width)) {
        const int trailingWidth = inner - lead.width() - spacings_.spacing - spacings_.trailingGap;
        return std::max(lead.height(), trailingHeight(trailingWidth)) + m.top() + m.bottom();
    }
    return lead.height() + spacings_.stackedSpacing + trailingHeight(inner) + m.top() + m.bottom();
}

// The ideal width gives the trailing item its hinted width, at least `trailingMinimum`, and the
// height is whatever `heightForWidth` gives at that width.
QSize SideBySideLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const QLayoutItem* item = trailing();
    const int trailingWidth =
        std::max(spacings_.trailingMinimum, item && !item->isEmpty() ? item->sizeHint().width() : 0);
    const int width = leadingSize().width() + spacings_.spacing + trailingWidth + spacings_.trailingGap +
                      m.left() + m.right();
    return {width, heightForWidth(width)};
}

// The narrowest width is that of the wider item alone, which the stacked arrangement needs; its
// height again comes from `heightForWidth` at that width.
QSize SideBySideLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    const QLayoutItem* item = trailing();
    const int width =
        std::max(leadingSize().width(), item && !item->isEmpty() ? item->minimumSize().width() : 0) +
        m.left() + m.right();
    return {width, heightForWidth(width)};
}

// The base call stores the rectangle first. `isSideBySide` is given the whole width, margins
// included, as its contract expects.
void SideBySideLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QSize lead = leadingSize();
    QLayoutItem* first = leading();
    QLayoutItem* second = trailing();
    if (isSideBySide(rect.width())) {
        const int trailingWidth = area.width() - lead.width() - spacings_.spacing - spacings_.trailingGap;
        const int height = std::max(lead.height(), trailingHeight(trailingWidth));
        // Centres the leading item in the row: with a row height of 200 and a leading height of
        // 176 it sits 12 pixels down.
        if (first)
            first->setGeometry(QRect(QPoint(area.left(), area.top() + (height - lead.height()) / 2), lead));
        // The trailing item gets the width left after the leading item, `spacing` and
        // `trailingGap`, so the gap stays free at the right. It is centred vertically the same way
        // as the leading item.
        if (second)
            second->setGeometry(QRect(area.left() + lead.width() + spacings_.spacing,
                                      area.top() + (height - trailingHeight(trailingWidth)) / 2,
                                      trailingWidth, trailingHeight(trailingWidth)));
        return;
    }
    // Stacked, the leading item keeps its ideal size and is not stretched to the full width.
    if (first)
        first->setGeometry(QRect(area.topLeft(), lead));
    if (second)
        second->setGeometry(QRect(area.left(), area.top() + lead.height() + spacings_.stackedSpacing,
                                  area.width(), trailingHeight(area.width())));
}

} // namespace postlark

// FlowLayout.cpp - places items left to right and wraps them into lines, like words.
#include "widgets/FlowLayout.hpp"

#include <QWidget>

#include <cmath>
#include <limits>

namespace postlark {

// Walks the sizes once, keeping x as the next item's left edge including the gap after the
// previous item. Example: width 100, sizes 60×20, 50×30, 30×10, spacings 4 and 4. The first item
// goes at (0,0). The second would end at 114, so it wraps to (0,24). The third fits at (54,24).
// The result size is 84×54.
FlowLayout::Arrangement FlowLayout::arrange(qreal width, const std::vector<QSizeF>& sizes, qreal spacing,
                                            qreal lineSpacing) {
    Arrangement result;
    result.positions.reserve(sizes.size());
    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    qreal widest = 0;
    for (const QSizeF& size : sizes) {
        // Strictly past the width wraps; the first item of a line stays even when too wide.
        if (x > 0 && x + size.width() > width) {
            y += lineHeight + lineSpacing;
            lineHeight = 0;
            x = 0;
        }
        result.positions.emplace_back(x, y);
        x += size.width() + spacing;
        // The trailing gap is taken off again, so the width counts only up to the last item's
        // right edge.
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, size.height());
    }
    // Empty sizes give 0×0; with an infinite width the min picks the widest line, and the height
    // adds no spacing after the last line.
    result.size = QSizeF(std::min(width, widest), y + lineHeight);
    return result;
}

FlowLayout::FlowLayout(QWidget* parent, qreal spacing, qreal lineSpacing)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null once the list is empty, which ends the loop after every item is deleted.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacings(qreal spacing, qreal lineSpacing) {
    spacing_ = spacing;
    lineSpacing_ = lineSpacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int FlowLayout::count() const {
    return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // QList::value yields a null pointer for an index out of range, which QLayout expects from
    // itemAt.
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    // The layout never asks for more room than its hint in either direction.
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

std::vector<QSizeF> FlowLayout::itemSizes(QList<QLayoutItem*>* visible) const {
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, take no place and no spacing; `visible` stays
        // index-aligned with `sizes`, which setGeometry relies on.
        if (item->isEmpty())
            continue;
        sizes.emplace_back(item->sizeHint());
        if (visible)
            visible->append(item);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Clamped so margins wider than the given width give zero inner width instead of a negative
    // one.
    const qreal inner = std::max(0, width - margins.left() - margins.right());
    const Arrangement arrangement = arrange(inner, itemSizes(nullptr), spacing_, lineSpacing_);
    return int(std::ceil(arrangement.size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const Arrangement arrangement =
        arrange(std::numeric_limits<qreal>::infinity(), itemSizes(nullptr), spacing_, lineSpacing_);
    return QSize(int(std::ceil(arrangement.size.width())) + margins.left() + margins.right(),
                 int(std::ceil(arrangement.size.height())) + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item, so no item has to stick out of its widget.
    const QMargins margins = contentsMargins();
    qreal widest = 0;
    for (const QSizeF& size : itemSizes(nullptr))
        widest = std::max(widest, size.width());
    const int width = int(std::ceil(widest)) + margins.left() + margins.right();
    // The height is the one at this narrowest width, where the items take the most lines.
    return QSize(width, heightForWidth(width));
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> visible;
    const std::vector<QSizeF> sizes = itemSizes(&visible);
    const Arrangement arrangement = arrange(inner.width(), sizes, spacing_, lineSpacing_);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const QPointF at = QPointF(inner.topLeft()) + arrangement.positions[std::size_t(i)];
        // Fractional positions and sizes are rounded to whole pixels for the widget geometry.
        visible[i]->setGeometry(QRect(at.toPoint(), sizes[std::size_t(i)].toSize()));
    }
}

} // namespace postlark

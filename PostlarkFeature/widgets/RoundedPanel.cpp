// RoundedPanel.cpp - a container drawn as a filled rounded rectangle with an inner hairline border.
#include "widgets/RoundedPanel.hpp"

#include "widgets/Opacity.hpp"
#include "widgets/WindowPalette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace postlark {

RoundedPanel* RoundedPanel::box(QWidget* parent) {
    return new RoundedPanel(withOpacity(WindowPalette::gray25(), 0.5), WindowPalette::gray28(), parent);
}

RoundedPanel* RoundedPanel::warning(QWidget* parent) {
    return new RoundedPanel(withOpacity(WindowPalette::systemOrange(), 0.12),
                            withOpacity(WindowPalette::systemOrange(), 0.4), parent);
}

RoundedPanel::RoundedPanel(QColor fill, QColor stroke, QWidget* parent)
    : QWidget(parent), fill_(fill), stroke_(stroke) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill_);
    // Half a pixel in, so the whole 1-pixel line lies inside the shape.
    painter.setPen(QPen(stroke_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

} // namespace postlark

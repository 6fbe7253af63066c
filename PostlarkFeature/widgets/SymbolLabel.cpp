// SymbolLabel.cpp - a symbol image standing alone in a layout, tinted one colour.
#include "widgets/SymbolLabel.hpp"

#include "widgets/SymbolIcon.hpp"

#include <QPainter>

namespace postlark {

SymbolLabel::SymbolLabel(const QString& symbolName, int logicalSize, QColor colour, QWidget* parent)
    : QWidget(parent), symbolName_(symbolName), logicalSize_(logicalSize), colour_(colour) {
    // Layouts keep the label at its hint, a square of the logical size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Clicks pass through to the widget beneath, such as the row or button the symbol decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolLabel::setSymbolName(const QString& name) {
    if (name == symbolName_)
        return;
    symbolName_ = name;
    update();
}

void SymbolLabel::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

QSize SymbolLabel::sizeHint() const {
    return QSize(logicalSize_, logicalSize_);
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An invalid colour, the constructor's default, means the palette's window text, looked up on
    // every paint so a palette change shows on the next repaint.
    const QColor ink = colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
    // The symbol is fitted to the smaller side of the widget's rectangle and centred, so a widget
    // larger than its hint draws it larger.
    SymbolIcon::paint(&painter, QRectF(rect()), symbolName_, ink);
}

} // namespace postlark

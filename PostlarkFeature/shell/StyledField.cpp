// StyledField.cpp - the rounded frame drawn around a text field or a value in the settings window.
#include "shell/StyledField.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace postlark {

StyledField::StyledField(int width, QWidget* content, QWidget* parent)
    : QFrame(parent), width_(width), content_(content) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(content_);
    setMaximumWidth(width);
    // A value that wraps (the access token) makes the frame as tall as its lines.
    setSizePolicy(QSizePolicy::Preferred,
                  content_->hasHeightForWidth() ? QSizePolicy::Minimum : QSizePolicy::Fixed);
}

QSize StyledField::sizeHint() const {
    return {width_, QFrame::sizeHint().height()};
}

void StyledField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.15f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

} // namespace postlark

// WrappingLabel.cpp - a plain-text label that wraps onto as many lines as it needs, breaking long words.
#include "widgets/WrappingLabel.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace postlark {

namespace {

/// Lays `text` out in lines of `width` and hands each line to `visit`; returns the height taken.
qreal layOut(const QString& text, const QFont& font, qreal width, Qt::Alignment alignment,
             const std::function<void(const QTextLine&)>& visit) {
    QTextLayout layout(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (visit)
        for (int i = 0; i < layout.lineCount(); ++i)
            visit(layout.lineAt(i));
    return height;
}

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setText(const QString& text) {
    if (text == text_)
        return;
    if (accessibleName() == text_)
        setAccessibleName(text);
    text_ = text;
    updateGeometry();
    update();
}

void WrappingLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QStringList WrappingLabel::lines(int width) const {
    QStringList result;
    layOut(text_, font(), width, alignment_,
           [&](const QTextLine& line) { result.push_back(text_.mid(line.textStart(), line.textLength())); });
    return result;
}

qreal WrappingLabel::wrappedHeight(const QString& text, const QFont& font, qreal width) {
    // The alignment moves lines sideways only; the height is the same for every one.
    return layOut(text, font, width, Qt::AlignLeft, {});
}

int WrappingLabel::heightForWidth(int width) const {
    return int(std::ceil(layOut(text_, font(), width, alignment_, {})));
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the text on one line; the layout narrows it and asks for the height then.
    const qreal width = QFontMetricsF(font()).horizontalAdvance(text_);
    return QSize(int(std::ceil(width)), heightForWidth(int(std::ceil(width))));
}

QSize WrappingLabel::minimumSizeHint() const {
    return QSize(0, int(std::ceil(QFontMetricsF(font()).height())));
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    layOut(text_, font(), width(), alignment_,
           [&](const QTextLine& line) { line.draw(&painter, QPointF()); });
}

void WrappingLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace postlark

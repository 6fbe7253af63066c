// ElidedLabel.cpp - a one-line plain-text label that elides what does not fit.
#include "widgets/ElidedLabel.hpp"

#include "widgets/PlainText.hpp"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace postlark {

namespace {

/// A screen reader reads the label as a label, with its name (the text) as what it says; taken for
/// the QFrame it is built on, it would be announced as a frame.
QAccessibleInterface* accessibleLabel(const QString& className, QObject* object) {
    if (className == QLatin1String(ElidedLabel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    return nullptr;
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {
    static const bool installed = (QAccessible::installFactory(&accessibleLabel), true);
    (void)installed;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : ElidedLabel(parent) {
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_)
        return;
    // The text is the accessible name until the owner names the label otherwise.
    if (accessibleName() == text_)
        setAccessibleName(text);
    text_ = text;
    line_ = PlainText::singleLine(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString ElidedLabel::displayedText() const {
    return QFontMetricsF(font()).elidedText(line_, elideMode_, contentsRect().width(), Qt::TextSingleLine);
}

bool ElidedLabel::isElided() const {
    return displayedText() != line_;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(metrics.horizontalAdvance(line_))) + margins.left() + margins.right(),
                 int(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment_) | Qt::TextSingleLine, displayedText());
}

void ElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QFrame::changeEvent(event);
}

} // namespace postlark

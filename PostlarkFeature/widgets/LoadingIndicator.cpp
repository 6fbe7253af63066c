// LoadingIndicator.cpp - "Loading..." under a turning arc, for work a person waits for.
#include "widgets/LoadingIndicator.hpp"

#include "widgets/SecondaryText.hpp"
#include "widgets/TextStyles.hpp"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace postlark {

namespace {

// One step every 80 ms of 30 degrees makes a full turn in 12 steps, or 960 ms.
constexpr int turnMilliseconds = 80;
constexpr int turnDegrees = 30;
// The 90 degrees left open show that the arc is turning.
constexpr int arcSpanDegrees = 270;

} // namespace

LoadingIndicator::LoadingIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingIndicator"));
    SecondaryText::apply(this);
    const QString words = tr("Loading...");
    setAccessibleName(words);
    text_ = new QLabel(words, this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(TextStyles::font(TextStyles::Style::body));
    text_->setAlignment(Qt::AlignCenter);

    auto* stack = new QVBoxLayout(this);
    // These 12 + 12 pixels are the 24 added to the height in sizeHint.
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(0);
    stack->addStretch(1);
    // The arc is painted in this room above the words.
    stack->addSpacing(arcSize + spacing);
    stack->addWidget(text_, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    delay_.setSingleShot(true);
    delay_.setInterval(showDelayMilliseconds);
    // The delay fires only if setLoading(false) has not stopped it first, so quick work never
    // shows.
    connect(&delay_, &QTimer::timeout, this, [this] { setShowing(true); });
    turn_.setInterval(turnMilliseconds);
    connect(&turn_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + turnDegrees) % 360;
        update();
    });
    // Starts hidden; only setShowing makes it visible.
    QWidget::setVisible(false);
}

LoadingIndicator* LoadingIndicator::addPage(QStackedWidget* pages, std::optional<QMargins> margins) {
    auto* page = new QWidget(pages);
    auto* indicator = new LoadingIndicator(page);
    auto* layout = new QVBoxLayout(page);
    if (margins)
        layout->setContentsMargins(*margins);
    layout->addWidget(indicator);
    pages->addWidget(page);
    // The indicator waits while its page is current; calling it once now covers a page that is
    // already current when added.
    const auto follow = [pages, page, indicator] { indicator->setLoading(pages->currentWidget() == page); };
    connect(pages, &QStackedWidget::currentChanged, indicator, follow);
    follow();
    return indicator;
}

void LoadingIndicator::setLoading(bool loading) {
    // A repeated setLoading(true) is ignored, so it does not restart the delay.
    if (loading == loading_)
        return;
    loading_ = loading;
    if (loading) {
        delay_.start();
        return;
    }
    delay_.stop();
    setShowing(false);
}

void LoadingIndicator::setShowing(bool showing) {
    if (showing == showing_)
        return;
    showing_ = showing;
    if (showing) {
        // Each appearance starts the arc from angle 0.
        angle_ = 0;
        turn_.start();
    } else {
        turn_.stop();
    }
    QWidget::setVisible(showing);
    emit showingChanged(showing);
}

QSize LoadingIndicator::sizeHint() const {
    const QSize words = text_->sizeHint();
    // A label of w×h gives max(w,22) × (h+22+10+24): the arc, the gap above the words and both
    // margins.
    return {std::max(words.width(), arcSize), words.height() + arcSize + spacing + 24};
}

void LoadingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect words = text_->geometry();
    // A 22-pixel square centred over the label, its bottom 10 pixels above the label's top, inside
    // the room reserved by addSpacing.
    const QRectF arc(words.center().x() - arcSize / 2.0, words.top() - spacing - arcSize, arcSize, arcSize);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2.5, Qt::SolidLine, Qt::RoundCap));
    // QPainter angles are in sixteenths of a degree; the negated start moves the arc clockwise as
    // angle_ grows, and the 1.5 inset keeps the 2.5-wide pen inside the square.
    painter.drawArc(arc.adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, arcSpanDegrees * 16);
}

} // namespace postlark

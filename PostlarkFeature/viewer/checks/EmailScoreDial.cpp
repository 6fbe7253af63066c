// EmailScoreDial.cpp - the quality score drawn as a gauge with an animated, gradient-coloured arc.
#include "viewer/checks/EmailScoreDial.hpp"

#include <QConicalGradient>
#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace postlark {

namespace {

constexpr int margin = EmailScoreDial::lineWidth / 2;

struct GradientStop {
    double location; // fraction of the track's length
    QColor color;
};

const std::array<GradientStop, 5>& trackStops() {
    static const std::array<GradientStop, 5> stops = {{
        {0, QColor::fromRgbF(0.92f, 0.22f, 0.21f)},
        {0.25, QColor::fromRgbF(0.99f, 0.5f, 0.15f)},
        {0.5, QColor::fromRgbF(0.99f, 0.78f, 0.18f)},
        {0.75, QColor::fromRgbF(0.55f, 0.82f, 0.35f)},
        {1, QColor::fromRgbF(0.18f, 0.72f, 0.32f)},
    }};
    return stops;
}

/// The track's gradient as a conical gradient, which starts at its angle and runs counter-clockwise
/// over the whole circle: a point at fraction f of the clockwise track sits at 1 - f * sweep / 360.
/// The gap is split in two, each half taking the colour of the track end beside it, so the round
/// caps that reach into it keep their end's colour.
QConicalGradient trackGradient(QPointF centre, double startAngle, double sweepAngle) {
    QConicalGradient gradient(centre, -startAngle);
    const double trackShare = sweepAngle / 360;
    const double gapMiddle = (1 - trackShare) / 2;
    const QColor first = trackStops().front().color;
    const QColor last = trackStops().back().color;
    gradient.setColorAt(0, first);
    gradient.setColorAt(gapMiddle, first);
    gradient.setColorAt(std::nextafter(gapMiddle, 1.0), last);
    for (const GradientStop& stop : trackStops())
        gradient.setColorAt(std::clamp(1 - stop.location * trackShare, 0.0, 1.0), stop.color);
    return gradient;
}

QEasingCurve easeInOut() {
    // The common ease-in-out timing curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QPen strokePen(const QBrush& brush) {
    QPen pen(brush, EmailScoreDial::lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

int sixteenths(double degrees) {
    return static_cast<int>(std::lround(degrees * 16));
}

} // namespace

EmailScoreDial::EmailScoreDial(QWidget* parent, double startAngle, double sweepAngle)
    : QWidget(parent), startAngle_(startAngle), sweepAngle_(sweepAngle),
      animation_(new QVariantAnimation(this)) {
    setFixedSize(sizeHint());
    animation_->setDuration(600);
    animation_->setEasingCurve(easeInOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    setAccessibleName(tr("Score %1 out of 100").arg(score_));
}

QSize EmailScoreDial::sizeHint() const {
    return {diameter + 2 * margin, diameter + 2 * margin};
}

double EmailScoreDial::progressFor(int score) {
    return std::clamp(score / 100.0, 0.0, 1.0);
}

double EmailScoreDial::arcSpan(int score, double sweepAngle) {
    return progressFor(score) * sweepAngle;
}

void EmailScoreDial::setScore(int score) {
    score_ = score;
    setAccessibleName(tr("Score %1 out of 100").arg(score));
    const double target = progressFor(score);
    animation_->stop();
    if (!isVisible() || target == progress_) {
        progress_ = target;
        update();
        return;
    }
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
    update(); // the number changes now
}

void EmailScoreDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(margin, margin, diameter, diameter);

    // Qt's angles grow counter-clockwise, the dial's clockwise.
    painter.setPen(strokePen(QColor::fromRgbF(1, 1, 1, 0.08f)));
    painter.drawArc(circle, sixteenths(-startAngle_), sixteenths(-sweepAngle_));
    if (const int span = sixteenths(-progress_ * sweepAngle_); span != 0) {
        painter.setPen(strokePen(trackGradient(circle.center(), startAngle_, sweepAngle_)));
        painter.drawArc(circle, sixteenths(-startAngle_), span);
    }

    QFont numberFont = font();
    numberFont.setPixelSize(34);
    numberFont.setBold(true);
    QFont captionFont = font();
    captionFont.setPixelSize(11);
    const QString number = QString::number(score_);
    const QString caption = tr("out of 100");
    const QFontMetricsF numberMetrics(numberFont);
    const QFontMetricsF captionMetrics(captionFont);
    const double spacing = 4;
    const double height = numberMetrics.height() + spacing + captionMetrics.height();
    const double top = circle.center().y() - height / 2;
    const QColor text = palette().color(QPalette::WindowText);
    QColor secondary = text;
    secondary.setAlphaF(0.55f);

    painter.setFont(numberFont);
    painter.setPen(text);
    painter.drawText(QRectF(0, top, width(), numberMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     number);
    painter.setFont(captionFont);
    painter.setPen(secondary);
    painter.drawText(QRectF(0, top + numberMetrics.height() + spacing, width(), captionMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, caption);
}

} // namespace postlark

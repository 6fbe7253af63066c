// HoveredLinkBadge.cpp - the address of the link under the pointer, in the column's corner.
#include "viewer/html/HoveredLinkBadge.hpp"

#include "widgets/ElidedLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace postlark {

namespace {

// The shadow's width in pixels. The layout leaves this much room above and to the right of the
// plate, and `paintEvent` insets the plate by the same amount.
constexpr int shadowRadius = 6;

/// Square corners but the top-trailing one, which faces into the column.
QPainterPath plateShape(const QRectF& r) {
    constexpr qreal radius = 8;
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.topLeft());
    path.lineTo(r.right() - radius, r.top());
    // The quadratic's control point is the corner itself, so it rounds the top-right corner over
    // `radius` px. The other three corners stay square.
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

} // namespace

HoveredLinkBadge::HoveredLinkBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("Link address"));
    auto* row = new QHBoxLayout(this);
    // Room for the painted shadow above and to the right of the plate.
    row->setContentsMargins(10, 5 + shadowRadius, 10 + shadowRadius, 5);
    label_ = new ElidedLabel(this);
    label_->setElideMode(Qt::ElideMiddle);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    label_->setFont(mono);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_);

    opacity_ = new QGraphicsOpacityEffect(this);
    // The badge starts transparent and hidden, and `setLink` fades it from whatever opacity it
    // has.
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    fade_->setDuration(fadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // The badge is hidden only if the link is still empty when the fade ends. A fade-out cut
        // short by a new link therefore leaves it shown.
        if (link_.isEmpty())
            hide();
    });
    hide();
}

void HoveredLinkBadge::setLink(const QString& url) {
    if (url == link_)
        return;
    const bool wasShowing = !link_.isEmpty();
    link_ = url;
    // An empty URL keeps the old text, so the plate fades out still showing the last address.
    if (!url.isEmpty())
        label_->setText(url);
    if (!area_.isEmpty())
        placeIn(area_);
    // Only a change between empty and non-empty fades. For example, "a" to "b" has wasShowing true
    // and a non-empty url, false == false, so it returns with only the text updated.
    if (url.isEmpty() == !wasShowing)
        return;
    fade_->stop();
    // Starting from the current opacity lets a reversal mid-fade carry on without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(url.isEmpty() ? 0.0 : 1.0);
    if (!url.isEmpty()) {
        show();
        raise();
    }
    fade_->start();
}

void HoveredLinkBadge::placeIn(const QRect& area) {
    area_ = area;
    const QSize wanted = sizeHint();
    const int width = std::min(wanted.width(), area.width());
    // The width is capped at the area's, and the label elides the middle. QRect's bottom is
    // inclusive, so bottom + 1 - height puts the badge's last row on the area's last row.
    setGeometry(area.left(), area.bottom() + 1 - wanted.height(), width, wanted.height());
}

QSize HoveredLinkBadge::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    const QSize text = label_->sizeHint();
    // The label's hint plus the margins: with a 6 px shadow that adds 26 px across and 16 px down.
    return {text.width() + m.left() + m.right(), text.height() + m.top() + m.bottom()};
}

void HoveredLinkBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, shadowRadius + 0.5, -shadowRadius - 0.5, -0.5);
    // A soft shadow lifted one pixel: rings of fading black around the plate.
    for (int ring = shadowRadius; ring > 0; --ring) {
        // The alpha is 0.25 × (1 − ring/7) / 3. Ring 6 gets about 0.012 and ring 1 about 0.071, so
        // the overlapping rings darken towards the plate.
        const qreal alpha = 0.25 * (1.0 - qreal(ring) / (shadowRadius + 1)) / shadowRadius * 2;
        // Each ring grows ring px to the right and ring + 1 px up, but only ring/2 px left. Its
        // bottom moves ring/2 − 1 px, so the shadow spreads up and right, into the margins.
        painter.fillPath(plateShape(plate.adjusted(-ring / 2.0, -ring - 1, ring, ring / 2.0 - 1)),
                         QColor::fromRgbF(0, 0, 0, float(alpha)));
    }
    const QPainterPath shape = plateShape(plate);
    // The plate is filled last, over the rings.
    painter.fillPath(shape, WindowPalette::gray25());
    painter.setPen(QPen(WindowPalette::gray28(), 1));
    painter.drawPath(shape);
}

} // namespace postlark

// PreviewCard.cpp - the page card of the HTML preview: a rounded card, and at a fixed width a band.
#include "viewer/html/PreviewCard.hpp"

#include "widgets/WindowPalette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace postlark {

namespace {

// Three radii are used: the content's clip mask, the card, and the band behind a fixed-width card.
constexpr int contentRadius = 8;
constexpr int cardRadius = 12;
constexpr int bandRadius = 14;

/// The dark page grey: the style sheet's dark background and the web view's dark under-page colour.
const QColor& darkPage() {
    static const QColor colour(30, 30, 30);
    return colour;
}

// Builds a mask region from the rounded rectangle's fill polygon, rounded to whole pixels, so the
// clipped corners are stepped rather than antialiased.
QRegion roundedRegion(const QSize& size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

PreviewCard::PreviewCard(QWidget* parent) : QWidget(parent) {
    // Left non-opaque because the paint event leaves the areas outside its rounded rectangles
    // unpainted, so the parent must show through there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewCard::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->show();
    placeContent();
}

void PreviewCard::setDark(bool dark) {
    // An unchanged value returns early, so no repaint is queued.
    if (dark == dark_)
        return;
    dark_ = dark;
    update();
}

void PreviewCard::setPageWidth(int width) {
    if (width == pageWidth_)
        return;
    pageWidth_ = width;
    placeContent();
    update();
}

void PreviewCard::setContentHeight(int height) {
    if (height == contentHeight_)
        return;
    contentHeight_ = height;
    placeContent();
    update();
}

QRect PreviewCard::cardRect() const {
    // With no page width, the card spans the whole widget. Otherwise it is centred: a 700 px
    // widget with a 600 px page gives a 636 px card at x 32. A widget narrower than idealWidth
    // gives a negative x, and the card overhangs both sides.
    if (pageWidth_ <= 0)
        return QRect(0, 0, width(), cardHeight());
    const int cardWidth = idealWidth();
    return QRect((width() - cardWidth) / 2, 0, cardWidth, cardHeight());
}

void PreviewCard::placeContent() {
    if (!content_)
        return;
    // The content sits inset px inside the card on every side; a content height of 400 gives a 436
    // px card and a 400 px inner rectangle.
    const QRect inner = cardRect().adjusted(inset, inset, -inset, -inset);
    if (inner.width() <= 0 || inner.height() <= 0) {
        // A collapsed rectangle is clamped to zero size, and the mask is left as it was.
        content_->setGeometry(inner.x(), inner.y(), std::max(0, inner.width()), std::max(0, inner.height()));
        return;
    }
    // The mask depends only on the size, so a move alone does not rebuild it.
    const bool sizeChanged = content_->size() != inner.size();
    content_->setGeometry(inner);
    if (sizeChanged)
        content_->setMask(roundedRegion(inner.size(), contentRadius));
}

void PreviewCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new widget width changes where the card is centred.
    placeContent();
}

void PreviewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // The band is drawn first so the card covers its middle.
    if (pageWidth_ > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(WindowPalette::gray11());
        painter.drawRoundedRect(QRectF(0, 0, width(), cardHeight()), bandRadius, bandRadius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark_ ? darkPage() : QColor(Qt::white));
    painter.drawRoundedRect(card, cardRadius, cardRadius);
    if (pageWidth_ > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(WindowPalette::gray28(), 1));
        // Inset by half a pixel so the 1 px outline falls on pixel centres, just inside the card's
        // edge.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    }
}

} // namespace postlark

// AppRowDelegate.cpp - paints one catalogue entry as a card: icon, name, subtitle, arrow.
#include "TamberApps/AppRowDelegate.hpp"

#include "TamberApps/AppsListModel.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tamber {

namespace {

// One radius serves the card, the icon's clip and the placeholder, so all three corners match.
constexpr qreal cornerRadius = 10;
constexpr int arrowSize = 11;
// Keeps the end of the text at least this far from the arrow.
constexpr int minimumGap = 8;

// Both `sizeHint` and `paint` derive their fonts from `option.font` through these helpers, so
// measured and painted heights agree.
QFont nameFont(const QFont& base) {
    return TextStyle::font(base, TextStyle::headline, QFont::DemiBold);
}

QFont captionFont(const QFont& base) {
    return TextStyle::font(base, TextStyle::caption);
}

/// Draws `text` in at most two lines of `width`, the second elided.
void drawTwoLines(QPainter* painter, const QString& text, const QFont& font, QPointF origin, qreal width) {
    // Only the first line is laid out; its end marks where the second line starts, and the rest is
    // drawn as one elided line rather than laid out again. Example: if 30 characters fit,
    // `secondStart` is 30, line one shows `text.left(30)` and line two the trimmed remainder,
    // elided to `width`.
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // Empty text gives no valid line; `endLayout` must still be called to close the layout.
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    first.setLineWidth(width);
    const int secondStart = first.textStart() + first.textLength();
    layout.endLayout();
    painter->setFont(font);
    painter->drawText(QRectF(origin, QSizeF(width, metrics.height())), Qt::AlignLeft | Qt::AlignTop,
                      text.left(secondStart));
    // Trimming drops the space the break fell on; when nothing is left only one line is drawn.
    const QString rest = text.mid(secondStart).trimmed();
    if (rest.isEmpty())
        return;
    // The second line sits one `lineSpacing` lower, which includes the font's leading, not just
    // its height.
    painter->drawText(QRectF(origin + QPointF(0, metrics.lineSpacing()), QSizeF(width, metrics.height())),
                      Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(rest, Qt::ElideRight, width));
}

// A diagonal from bottom-left to top-right, with a head running from 35% along the top edge to the
// corner and down 65% of the right edge.
void drawArrow(QPainter* painter, const QRectF& box, const QColor& color) {
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(box.bottomLeft(), box.topRight());
    QPainterPath head;
    head.moveTo(box.left() + box.width() * 0.35, box.top());
    head.lineTo(box.topRight());
    head.lineTo(box.right(), box.top() + box.height() * 0.65);
    painter->drawPath(head);
}

} // namespace

// Width is a fixed 320; height is both paddings plus the taller of the icon and the text block
// (name, a 3-pixel gap, two caption lines). Example: when the text is 45 high, 2 × 12 + max(48,
// 45) gives 72.
QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics name(nameFont(option.font));
    const QFontMetrics caption(captionFont(option.font));
    const int text = name.height() + 3 + caption.lineSpacing() + caption.height();
    return QSize(320, 2 * padding + std::max(iconSize, text));
}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The outer save and restore undo every pen, brush, font and hint change, so the view's
    // painter comes back as it was handed in.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& palette = option.palette;
    // An entry without a colour yields an invalid `QColor`, which falls back to the palette's
    // highlight.
    QColor tint = index.data(AppsListModel::TintRole).value<QColor>();
    if (!tint.isValid())
        tint = palette.color(QPalette::Highlight);
    const bool hovering = option.state & QStyle::State_MouseOver;

    // The half-pixel inset keeps the antialiased 1-pixel border inside the row's rectangle.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = tint;
    border.setAlphaF(hovering ? 0.55f : 0.0f);
    painter->setPen(hovering ? QPen(border, 1) : Qt::NoPen);
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRoundedRect(card, cornerRadius, cornerRadius);

    const QRect rect = option.rect.adjusted(padding, padding, -padding, -padding);
    const QRectF iconBox(rect.left(), rect.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize);
    const QImage icon = index.data(AppsListModel::IconRole).value<QImage>();
    if (!icon.isNull()) {
        // The icon keeps its aspect ratio inside the 48 by 48 box and is centred in it; a 48 by 24
        // image shows at 48 by 24 with 12 pixels free above and below.
        QSizeF shown = QSizeF(icon.size()).scaled(iconBox.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(iconBox.center());
        // Rounded as the placeholder is, so a loaded icon does not stand out as a square.
        QPainterPath rounded;
        rounded.addRoundedRect(target, cornerRadius, cornerRadius);
        // A nested save scopes the clip path to the image alone.
        painter->save();
        painter->setClipPath(rounded);
        painter->drawImage(target, icon);
        painter->restore();
    } else {
        // Without a loaded icon, the box is filled with the tint at 18% opacity.
        QColor fill = tint;
        fill.setAlphaF(0.18f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(iconBox, cornerRadius, cornerRadius);
    }

    const qreal textLeft = iconBox.right() + spacing;
    // The text gets what lies between icon plus spacing and arrow plus gap, clamped at zero for
    // narrow rows. Example: a 320-wide row at x 0 gives rect 12 to 307, `textLeft` 12 + 48 + 14 =
    // 74, width 307 − 11 − 8 − 74 = 214.
    const qreal textWidth = std::max<qreal>(0, rect.right() - arrowSize - minimumGap - textLeft);
    const QFont name = nameFont(option.font);
    const QFont caption = captionFont(option.font);
    const qreal textHeight = QFontMetricsF(name).height() + 3 + QFontMetricsF(caption).lineSpacing() * 2;
    // The name and two caption lines are centred vertically as one block.
    const qreal textTop = rect.center().y() - textHeight / 2;
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(name);
    const QString title = QFontMetricsF(name).elidedText(
        TextStyle::singleLine(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, textWidth);
    painter->drawText(QRectF(textLeft, textTop, textWidth, QFontMetricsF(name).height()),
                      Qt::AlignLeft | Qt::AlignTop, title);
    painter->setPen(TextStyle::secondary(palette, QPalette::Text));
    drawTwoLines(painter, TextStyle::singleLine(index.data(AppsListModel::SubtitleRole).toString()), caption,
                 QPointF(textLeft, textTop + QFontMetricsF(name).height() + 3), textWidth);

    QColor arrow = tint;
    // The arrow is at 35% opacity normally and fully opaque under the pointer.
    arrow.setAlphaF(hovering ? 1.0f : 0.35f);
    drawArrow(painter,
              QRectF(rect.right() - arrowSize, rect.center().y() - arrowSize / 2.0, arrowSize, arrowSize),
              arrow);
    painter->restore();
}

} // namespace tamber

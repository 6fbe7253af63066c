// SidebarDelegate.cpp - paints the mailbox sidebar's rows: mailboxes, the "Tags" header and tags.
#include "window/SidebarDelegate.hpp"

#include "window/Opacity.hpp"
#include "window/PlainText.hpp"
#include "window/SidebarModel.hpp"
#include "window/SymbolIcon.hpp"
#include "window/TextStyles.hpp"
#include "window/WindowPalette.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

using Style = TextStyles::Style;

constexpr qreal unreadHorizontal = 7;
constexpr qreal totalHorizontal = 9;
constexpr qreal pillVertical = 2;
constexpr qreal outlineWidth = 0.5;
constexpr qreal outlineOpacity = 0.08;
constexpr qreal totalTextOpacity = 0.85;

qreal pillHeight(const QFont& base) {
    return QFontMetricsF(SidebarDelegate::pillFont(base)).height() + 2 * pillVertical;
}

/// Draws the pill with its right edge at `right`, centred on `centreY`; returns its width.
qreal paintPill(QPainter* painter, qreal right, qreal centreY, const QModelIndex& index, const QFont& base,
                const QPalette& palette) {
    const QFont font = SidebarDelegate::pillFont(base);
    const QFontMetricsF metrics(font);
    const qint64 unread = index.data(SidebarModel::UnreadCountRole).toLongLong();
    const QString unreadText = unread > 0 ? QString::number(unread) : QString();
    const QString totalText = QString::number(index.data(SidebarModel::TotalCountRole).toLongLong());
    const qreal unreadWidth =
        unreadText.isEmpty() ? 0 : metrics.horizontalAdvance(unreadText) + 2 * unreadHorizontal;
    const qreal totalWidth = metrics.horizontalAdvance(totalText) + 2 * totalHorizontal;
    const qreal height = pillHeight(base);
    const QRectF pill(right - unreadWidth - totalWidth, centreY - height / 2, unreadWidth + totalWidth,
                      height);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, height / 2, height / 2);

    painter->save();
    painter->setClipPath(capsule);
    painter->setFont(font);
    const QRectF unreadRect(pill.left(), pill.top(), unreadWidth, height);
    const QRectF totalRect(unreadRect.right(), pill.top(), totalWidth, height);
    if (unreadWidth > 0) {
        painter->fillRect(unreadRect, SidebarDelegate::unreadColour());
        painter->setPen(Qt::white);
        painter->drawText(unreadRect, Qt::AlignCenter | Qt::TextSingleLine, unreadText);
    }
    const qreal opacity = index.data(SidebarModel::TotalOpacityRole).toDouble();
    painter->fillRect(totalRect, withOpacity(WindowPalette::systemGray(), opacity));
    painter->setPen(withOpacity(palette.color(QPalette::Active, QPalette::WindowText), totalTextOpacity));
    painter->drawText(totalRect, Qt::AlignCenter | Qt::TextSingleLine, totalText);
    painter->restore();

    // The outline lies inside the capsule's edge.
    const qreal inset = outlineWidth / 2;
    QPainterPath outline;
    outline.addRoundedRect(pill.adjusted(inset, inset, -inset, -inset), height / 2 - inset,
                           height / 2 - inset);
    painter->strokePath(outline, QPen(withOpacity(Qt::black, outlineOpacity), outlineWidth));
    return pill.width();
}

} // namespace

QColor SidebarDelegate::unreadColour() {
    return QColor::fromRgbF(0.2f, 0.48f, 0.96f);
}

SidebarDelegate::SidebarDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

QFont SidebarDelegate::pillFont(const QFont& base) {
    QFont font = TextStyles::font(Style::caption, base);
    font.setWeight(QFont::Bold);
    return font;
}

int SidebarDelegate::rowHeight(const QFont& font) {
    const qreal line = std::max<qreal>({QFontMetricsF(TextStyles::font(Style::headline, font)).height(),
                                        pillHeight(font), qreal(symbolSize)});
    return int(std::ceil(line + 2 * paddingVertical + 2));
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(1, rowHeight(option.font));
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const auto kind = SidebarModel::RowKind(index.data(SidebarModel::RowKindRole).toInt());
    const QFont& base = option.font;
    const QPalette& palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF background = QRectF(option.rect).adjusted(outerHorizontal, 1, -outerHorizontal, -1);
    const QRectF content =
        background.adjusted(paddingHorizontal, paddingVertical, -paddingHorizontal, -paddingVertical);

    if (kind == SidebarModel::RowKind::tagsHeader) {
        QFont font = TextStyles::font(Style::subheadline, base);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(WindowPalette::secondaryLabel(palette));
        painter->drawText(content.adjusted(-paddingHorizontal / 2, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }

    if (option.state & QStyle::State_Selected) {
        const bool active = option.state & QStyle::State_Active;
        QPainterPath rounded;
        rounded.addRoundedRect(background, highlightRadius, highlightRadius);
        painter->fillPath(rounded, active ? WindowPalette::systemAccent() : WindowPalette::gray28());
    }

    const qreal centreY = content.center().y();
    const auto tint = SidebarModel::SymbolTint(index.data(SidebarModel::SymbolTintRole).toInt());
    const QColor symbolColour = tint == SidebarModel::SymbolTint::orange
                                    ? WindowPalette::systemOrange()
                                    : WindowPalette::secondaryLabel(palette);
    const QRectF symbolRect(content.left() + (symbolFrame - symbolSize) / 2.0, centreY - symbolSize / 2.0,
                            symbolSize, symbolSize);
    SymbolIcon::paint(painter, symbolRect, index.data(SidebarModel::SymbolNameRole).toString(), symbolColour);

    const qreal pillWidth = paintPill(painter, content.right(), centreY, index, base, palette);
    const qreal nameLeft = content.left() + symbolFrame + spacing;
    const qreal nameWidth = std::max<qreal>(0, content.right() - pillWidth - minimumPillGap - nameLeft);
    const QFont headline = TextStyles::font(Style::headline, base);
    const QString name = QFontMetricsF(headline).elidedText(
        PlainText::singleLine(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, nameWidth);
    painter->setFont(headline);
    painter->setPen(palette.color(QPalette::Active, QPalette::WindowText));
    painter->drawText(QRectF(nameLeft, content.top(), nameWidth, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->restore();
}

} // namespace postlark

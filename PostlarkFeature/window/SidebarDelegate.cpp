// SidebarDelegate.cpp - paints the mailbox sidebar's rows: mailboxes, the "Tags" header and tags.
#include "window/SidebarDelegate.hpp"

#include "widgets/Opacity.hpp"
#include "widgets/PlainText.hpp"
#include "window/SidebarModel.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

using Style = TextStyles::Style;

// Padding on each side of a segment's text: a total that measures 20 pixels gives a segment 20 + 2
// × 9 = 38 pixels wide.
constexpr qreal unreadHorizontal = 7;
constexpr qreal totalHorizontal = 9;
constexpr qreal pillVertical = 2;
constexpr qreal outlineWidth = 0.5;
constexpr qreal outlineOpacity = 0.08;
constexpr qreal totalTextOpacity = 0.85;

// Shared by the pill and rowHeight, so a row is always tall enough for its pill.
qreal pillHeight(const QFont& base) {
    return QFontMetricsF(SidebarDelegate::pillFont(base)).height() + 2 * pillVertical;
}

/// The pill's texts and segment widths, counts written out or abbreviated.
struct PillTexts {
    QString unread;
    QString total;
    qreal unreadWidth = 0;
    qreal totalWidth = 0;

    // An unread count of zero or less leaves unread empty and unreadWidth 0, so paintPill skips
    // that segment and draws the total alone; the total segment is always built, even for zero.
    PillTexts(qint64 unreadCount, qint64 totalCount, const QFont& font, bool compact) {
        const auto text = [compact](qint64 count) {
            return compact ? SidebarDelegate::compactCount(count) : QString::number(count);
        };
        const QFontMetricsF metrics(font);
        if (unreadCount > 0) {
            unread = text(unreadCount);
            unreadWidth = metrics.horizontalAdvance(unread) + 2 * unreadHorizontal;
        }
        total = text(totalCount);
        totalWidth = metrics.horizontalAdvance(total) + 2 * totalHorizontal;
    }

    qreal width() const { return unreadWidth + totalWidth; }
};

/// Draws the pill with its right edge at `right`, centred on `centreY`; returns its width.
qreal paintPill(QPainter* painter, qreal right, qreal centreY, const PillTexts& texts,
                const QModelIndex& index, const QFont& base, const QPalette& palette) {
    const QFont font = SidebarDelegate::pillFont(base);
    const qreal unreadWidth = texts.unreadWidth;
    const qreal totalWidth = texts.totalWidth;
    const qreal height = pillHeight(base);
    // The pill grows leftwards from right: its left edge is right minus both segment widths.
    const QRectF pill(right - unreadWidth - totalWidth, centreY - height / 2, unreadWidth + totalWidth,
                      height);
    QPainterPath capsule;
    // A corner radius of half the height turns both ends into semicircles.
    capsule.addRoundedRect(pill, height / 2, height / 2);

    painter->save();
    // Clipping to the capsule lets both segments be filled as plain rectangles and still get
    // rounded ends; save and restore keep this clip off the outline and off the name drawn
    // afterwards.
    painter->setClipPath(capsule);
    painter->setFont(font);
    const QRectF unreadRect(pill.left(), pill.top(), unreadWidth, height);
    const QRectF totalRect(unreadRect.right(), pill.top(), totalWidth, height);
    if (unreadWidth > 0) {
        painter->fillRect(unreadRect, SidebarDelegate::unreadColour());
        painter->setPen(Qt::white);
        painter->drawText(unreadRect, Qt::AlignCenter | Qt::TextSingleLine, texts.unread);
    }
    // The model gives 0.25 for a row whose total is 0 and 0.55 otherwise, so empty mailboxes and
    // tags show a fainter segment.
    const qreal opacity = index.data(SidebarModel::TotalOpacityRole).toDouble();
    painter->fillRect(totalRect, withOpacity(WindowPalette::systemGray(), opacity));
    painter->setPen(withOpacity(palette.color(QPalette::Active, QPalette::WindowText), totalTextOpacity));
    painter->drawText(totalRect, Qt::AlignCenter | Qt::TextSingleLine, texts.total);
    painter->restore();

    // The outline lies inside the capsule's edge.
    const qreal inset = outlineWidth / 2;
    QPainterPath outline;
    // Insetting by half the line width, and shrinking the radius by the same amount, keeps the
    // line's outer edge on the capsule's edge and its curve concentric with it.
    outline.addRoundedRect(pill.adjusted(inset, inset, -inset, -inset), height / 2 - inset,
                           height / 2 - inset);
    painter->strokePath(outline, QPen(withOpacity(Qt::black, outlineOpacity), outlineWidth));
    // The width returned is the sum of both segments, which paint uses to size the room left for
    // the name.
    return pill.width();
}

} // namespace

QColor SidebarDelegate::unreadColour() {
    return QColor::fromRgbF(0.2f, 0.48f, 0.96f);
}

QString SidebarDelegate::compactCount(qint64 count) {
    // Below 1000 the number is written out unchanged, and that includes zero and negative counts.
    if (count < 1000)
        return QString::number(count);
    const auto cut = [](qint64 value, qint64 unit, QChar suffix) {
        // Whole units from 10 on, else one decimal; always cut, so the count never reads higher.
        if (value >= 10 * unit)
            return QString::number(value / unit) + suffix;
        // Under ten units the count is cut to tenths: 1234 gives 1234 / 100 = 12 tenths, shown as
        // "1.2K"; 1999 gives "1.9K", not "2.0K".
        const qint64 tenths = value / (unit / 10);
        return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + suffix;
    };
    // The unit switches at one million: 999999 gives "999K", and 2500000 gives 25 tenths of a
    // million, "2.5M".
    return count < 1'000'000 ? cut(count, 1000, u'K') : cut(count, 1'000'000, u'M');
}

bool SidebarDelegate::abbreviatesCounts(const QString& name, qint64 unread, qint64 total, const QFont& base,
                                        int rowWidth) {
    // Measured with the full counts, not the compact ones: what remains is the row width less both
    // margins, both paddings, the symbol frame, the spacing, the gap and the pill; a 220-pixel row
    // leaves 220 − 16 − 16 − 16 − 12 − 8 = 152 pixels before the pill is taken off.
    const qreal nameSpace = rowWidth - 2 * outerHorizontal - 2 * paddingHorizontal - symbolFrame - spacing -
                            minimumPillGap - PillTexts(unread, total, pillFont(base), false).width();
    return nameSpace < keptNameWidth(name, TextStyles::font(Style::headline, base));
}

qreal SidebarDelegate::keptNameWidth(const QString& name, const QFont& font) {
    // Counting graphemes treats an accented letter or a combined emoji as one character, so the
    // cut never splits one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int kept = 0;
    // Each step moves past one grapheme from the start, and the walk stops after four or at the
    // end of the text.
    while (kept < keptNameCharacters && graphemes.toNextBoundary() != -1)
        ++kept;
    const qsizetype end = graphemes.position();
    // When the walk ran out or reached the end, the name has at most four graphemes and is
    // measured whole, without "…".
    if (end < 0 || end >= name.size())
        return QFontMetricsF(font).horizontalAdvance(name);
    // Otherwise the kept prefix and "…" are measured together: "Archive" keeps "Arch…".
    return QFontMetricsF(font).horizontalAdvance(name.left(end) + u'…');
}

SidebarDelegate::SidebarDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

QFont SidebarDelegate::pillFont(const QFont& base) {
    QFont font = TextStyles::font(Style::caption, base);
    font.setWeight(QFont::Bold);
    return font;
}

int SidebarDelegate::rowHeight(const QFont& font) {
    // The tallest of the name line, the pill and the symbol sets the line height.
    const qreal line = std::max<qreal>({QFontMetricsF(TextStyles::font(Style::headline, font)).height(),
                                        pillHeight(font), qreal(symbolSize)});
    // The extra 2 covers the one-pixel gap that paint leaves above and below the background; a
    // 17-pixel line gives ceil(17 + 12 + 2) = 31.
    return int(std::ceil(line + 2 * paddingVertical + 2));
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height depends only on the font and never on the row, which is what the list's uniform
    // item sizes need.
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
    // The background is inset 8 at the sides and 1 at the top and bottom, so adjacent selected
    // rows show separate highlights.
    const QRectF background = QRectF(option.rect).adjusted(outerHorizontal, 1, -outerHorizontal, -1);
    const QRectF content =
        background.adjusted(paddingHorizontal, paddingVertical, -paddingHorizontal, -paddingVertical);

    if (kind == SidebarModel::RowKind::tagsHeader) {
        QFont font = TextStyles::font(Style::subheadline, base);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(WindowPalette::secondaryLabel(palette));
        // The header's text starts half a padding further left and sits on the bottom edge, closer
        // to the tags below it.
        painter->drawText(content.adjusted(-paddingHorizontal / 2, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        // The header returns before the highlight, symbol and pill are drawn, so it never shows as
        // selected.
        painter->restore();
        return;
    }

    if (option.state & QStyle::State_Selected) {
        const bool active = option.state & QStyle::State_Active;
        QPainterPath rounded;
        rounded.addRoundedRect(background, highlightRadius, highlightRadius);
        // An inactive window shows gray28 instead of the accent colour.
        painter->fillPath(rounded, active ? WindowPalette::systemAccent() : WindowPalette::gray28());
    }

    const qreal centreY = content.center().y();
    const auto tint = SidebarModel::SymbolTint(index.data(SidebarModel::SymbolTintRole).toInt());
    const QColor symbolColour = tint == SidebarModel::SymbolTint::orange
                                    ? WindowPalette::systemOrange()
                                    : WindowPalette::secondaryLabel(palette);
    // The symbol is centred in its frame: (16 − 14) / 2 = 1 pixel in from the content's left edge.
    const QRectF symbolRect(content.left() + (symbolFrame - symbolSize) / 2.0, centreY - symbolSize / 2.0,
                            symbolSize, symbolSize);
    SymbolIcon::paint(painter, symbolRect, index.data(SidebarModel::SymbolNameRole).toString(), symbolColour);

    const qreal nameLeft = content.left() + symbolFrame + spacing;
    const QFont headline = TextStyles::font(Style::headline, base);
    const QString fullName = PlainText::singleLine(index.data(Qt::DisplayRole).toString());
    const qint64 unread = index.data(SidebarModel::UnreadCountRole).toLongLong();
    const qint64 total = index.data(SidebarModel::TotalCountRole).toLongLong();
    // The decision takes the whole row width from option.rect, because abbreviatesCounts subtracts
    // the margins and paddings itself.
    const PillTexts pill(unread, total, pillFont(base),
                         abbreviatesCounts(fullName, unread, total, base, option.rect.width()));
    // The pill is painted first so that its real width, abbreviated or not, sets the room left for
    // the name.
    const qreal pillWidth = paintPill(painter, content.right(), centreY, pill, index, base, palette);
    // Clamped at 0, so a very narrow row elides the name to nothing rather than getting a negative
    // width.
    const qreal nameWidth = std::max<qreal>(0, content.right() - pillWidth - minimumPillGap - nameLeft);
    const QString name = QFontMetricsF(headline).elidedText(fullName, Qt::ElideRight, nameWidth);
    painter->setFont(headline);
    painter->setPen(palette.color(QPalette::Active, QPalette::WindowText));
    painter->drawText(QRectF(nameLeft, content.top(), nameWidth, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->restore();
}

} // namespace postlark

// MessageRowDelegate.cpp - paints the message list's rows and gives their one shared height.
#include "window/MessageRowDelegate.hpp"

#include "model/EmailMessage.hpp"
#include "widgets/ClampedText.hpp"
#include "widgets/FlowLayout.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageRowContent.hpp"
#include "widgets/Opacity.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TagChipPainter.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace postlark {

namespace {

using Style = TextStyles::Style;

// Paint advances by `lineSpacing` after the first line, while `rowHeight` counts `stackSpacing`
// there. Both are 6, and the row fits its height only while they stay equal. `stackSpacing` also
// separates the sender from the Trash badge.
constexpr int stackSpacing = 6;
constexpr int lineSpacing = 6;
// Used both to clamp the subject and to reserve its height in `rowHeight`, so painting and height
// agree on the number of lines.
constexpr int subjectLines = 2;
constexpr int previewLines = 3;
// Counted only in `rowHeight`; paint draws the divider against the content's bottom edge. The gap
// is therefore whatever space the texts leave above it.
constexpr int dividerGap = 8;
constexpr int dividerThickness = 1;
// The unread dot's bottom sits on the subject's first baseline (`y + ascent - dotSize`), and the
// subject moves right by the dot plus `secondLineSpacing`.
constexpr qreal dotSize = 8;
constexpr qreal secondLineSpacing = 8;
// Reserved between the sender (or badge) and the right-aligned date, even when the sender is
// elided to nothing.
constexpr qreal minimumDateGap = 8;
constexpr qreal chipSpacing = 4;
constexpr qreal badgeHorizontalPadding = 5;
constexpr qreal badgeVerticalPadding = 2;
constexpr qreal badgeSymbolSize = 9;
constexpr qreal badgeSpacing = 3;
constexpr qreal paperclipSize = 12;

// The hover buttons: a symbol beside a caption label on a rounded tile, centred on the row.
constexpr int buttonHeight = 26;
// Measured from the row's background edge, which is `outerHorizontal` in from the row rectangle,
// for both the leading and the trailing tile.
constexpr int buttonInset = 8;
constexpr int buttonPadding = 8;
constexpr int buttonSymbolSize = 13;
constexpr int buttonSpacing = 5;
constexpr qreal buttonRadius = 6;
// The row's own colour above and below the tiles, where no text line is shown.
constexpr qreal buttonBacking = 6;

// `buttonRect` measures the labels in this font and `paintButton` draws them in it. Both must use
// this one function, or the tile width and the drawn text no longer match.
QFont buttonFont(const QFont& base) {
    QFont font = TextStyles::font(TextStyles::Style::caption, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

qreal lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

/// The first line holds caption texts and the badge (a caption-2 text in padding).
qreal firstLineHeight(const QFont& base) {
    // The badge is as tall as the taller of its caption-2 text and its 9-pixel symbol, plus 2
    // pixels above and below. For example, a 13-pixel text gives 13 + 4 = 17, and the first line
    // is then at least 17 even if the caption is 15.
    const qreal badge = std::max(lineHeight(TextStyles::font(Style::caption2, base)), badgeSymbolSize) +
                        2 * badgeVerticalPadding;
    return std::max(lineHeight(TextStyles::font(Style::caption, base)), badge);
}

/// The height the widest chip set a row can show takes at `width`: three chips cut at their widest
/// text and a count chip.
qreal widestTagLinesHeight(const QFont& base, qreal width) {
    // A long run of wide letters, so the chip reaches `chipTextWidth` and is cut there, the widest
    // a real tag chip can be. The "+99" chip stands in for any count chip.
    const TagChip widest{QString(64, QChar('W')), TagChip::Size::compact, MessageRowContent::chipTextWidth};
    const TagChip count{QStringLiteral("+99"), TagChip::Size::compact, {}};
    // Three copies of the widest chip followed by the count chip are flowed like a real chip set,
    // so the height covers any tags a row can show at this width.
    std::vector<QSizeF> sizes(MessageRowContent::shownTagCount, TagChipPainter::size(widest, base));
    sizes.push_back(TagChipPainter::size(count, base));
    return FlowLayout::arrange(width, sizes, chipSpacing, chipSpacing).size.height();
}

/// Colours of one row, selected or not.
struct RowColours {
    QColor secondary;
    QColor badge;
    QColor dot;
    QColor subject;
    QColor preview;

    // A selected row sits on the accent fill, so every text and the dot turn white, with the
    // secondary and preview texts slightly translucent.
    RowColours(bool selected, const QPalette& palette) {
        const QColor white(Qt::white);
        secondary = selected ? withOpacity(white, 0.85) : WindowPalette::secondaryLabel(palette);
        badge = selected ? white : WindowPalette::systemOrange();
        dot = selected ? white : WindowPalette::systemAccent();
        subject = selected ? white : palette.color(QPalette::Active, QPalette::WindowText);
        preview = selected ? withOpacity(white, 0.8) : WindowPalette::secondaryLabel(palette);
    }
};

/// One line of text in `rect`, never broken, elided at the right.
void drawOneLine(QPainter* painter, const QRectF& rect, const QFont& font, const QColor& colour,
                 const QString& text) {
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Collapses the text to one line before eliding. A negative width, such as a sender slot squeezed
// out by a long date, becomes 0 rather than reaching `elidedText`.
QString elidedLine(const QString& text, const QFont& font, qreal width) {
    return QFontMetricsF(font).elidedText(PlainText::singleLine(text), Qt::ElideRight,
                                          std::max<qreal>(0, width));
}

/// The Trash badge: folder symbol and the original mailbox's name on a tinted capsule. Returns its
/// width.
qreal badgeWidth(const QString& text, const QFont& font) {
    // Padding on both sides, the symbol, the gap and the text's advance. With an empty text it
    // gives the chrome alone, which paint subtracts to find the room left for an elided name.
    return 2 * badgeHorizontalPadding + badgeSymbolSize + badgeSpacing +
           QFontMetricsF(font).horizontalAdvance(text);
}

void drawBadge(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
               const QColor& colour) {
    QPainterPath capsule;
    // A corner radius of half the height turns the rectangle into a capsule with round ends; the
    // tint is the badge colour at 15% opacity.
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter->fillPath(capsule, withOpacity(colour, 0.15));
    const qreal x = rect.left() + badgeHorizontalPadding;
    SymbolIcon::paint(painter,
                      QRectF(x, rect.center().y() - badgeSymbolSize / 2, badgeSymbolSize, badgeSymbolSize),
                      QStringLiteral("folder"), colour);
    // The text starts after the symbol and its gap, and its rectangle stops one padding short of
    // the right edge so elided text stays inside the capsule.
    const qreal textLeft = x + badgeSymbolSize + badgeSpacing;
    drawOneLine(painter,
                QRectF(textLeft, rect.top(), rect.right() - badgeHorizontalPadding - textLeft, rect.height()),
                font, colour, text);
}

/// The top and bottom of each text line a row paints (chip lines included).
using LineSpans = std::vector<std::pair<qreal, qreal>>;

// `ClampedText` line rectangles are relative to the text's top. Adding `top` puts each span in row
// coordinates for `buttonBand`.
void addLines(LineSpans& spans, const ClampedText& text, qreal top) {
    for (int i = 0; i < text.lineCount(); ++i) {
        const QRectF line = text.lineRect(i);
        spans.emplace_back(top + line.top(), top + line.bottom());
    }
}

/// The strip of the row's own colour the hover buttons stand on: their height grown to every text
/// line it touches, across the whole row, and a margin above and below where no other line lies. A
/// line is hidden whole or shown whole, so no piece of text shows between the buttons, beside them
/// or cut off above or below them.
QRectF buttonBand(const QRect& tile, const QRectF& background, const LineSpans& lines) {
    // Starts from the tile's own height and repeats until a full pass grows nothing. Swallowing
    // one line can make the band reach another. For example, with a tile at 40–66, a line at 30–50
    // pulls the top to 30; a line at 20–35 then overlaps and pulls it to 20 on the next pass.
    qreal top = tile.top();
    qreal bottom = tile.top() + tile.height();
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [lineTop, lineBottom] : lines) {
            // A line is added only if it overlaps the band and also sticks out of it. Lines
            // already inside change nothing, so the loop ends.
            if (lineTop < bottom && lineBottom > top && (lineTop < top || lineBottom > bottom)) {
                top = std::min(top, lineTop);
                bottom = std::max(bottom, lineBottom);
                grown = true;
            }
        }
    }
    // The backing margin reaches 6 pixels past the tile but stops at the nearest line wholly
    // outside the band. That line stays fully visible instead of being half covered.
    qreal marginTop = tile.top() - buttonBacking;
    qreal marginBottom = tile.top() + tile.height() + buttonBacking;
    // For example, with the band top at 40 the margin starts at 34; a line ending at 37 lifts it
    // to 37, and a line ending at 30 leaves it at 34.
    for (const auto& [lineTop, lineBottom] : lines) {
        if (lineBottom <= top)
            marginTop = std::max(marginTop, lineBottom);
        else if (lineTop >= bottom)
            marginBottom = std::min(marginBottom, lineTop);
    }
    // The top is the band's top when growing went above the margin, else the margin; the bottom
    // likewise. Both are clamped to the background so the strip never leaves the row's inner
    // rectangle.
    top = std::max(std::min(top, marginTop), background.top());
    bottom = std::min(std::max(bottom, marginBottom), background.bottom());
    return QRectF(background.left(), top, background.width(), std::max<qreal>(0, bottom - top));
}

// The read-state tile uses the accent colour and the deletion tile the destructive red.
QColor buttonFill(MessageRowDelegate::RowButton button) {
    return button == MessageRowDelegate::RowButton::readState ? WindowPalette::systemAccent()
                                                              : WindowPalette::systemRed();
}

} // namespace

// The cache holds up to `layoutCacheSize` layouts, each inserted with cost 1, so the limit is a
// count of entries.
MessageRowDelegate::MessageRowDelegate(SelectionTest isRowSelected, QObject* parent)
    : QAbstractItemDelegate(parent), isRowSelected_(std::move(isRowSelected)), layouts_(layoutCacheSize) {}

MessageRowDelegate::~MessageRowDelegate() = default;

// Looks up the exact text, font, width and line limit. Any change, even a fraction of a pixel in
// width, misses and lays the text out again.
const ClampedText& MessageRowDelegate::clamped(const QString& text, const QFont& font, qreal width,
                                               int maxLines) const {
    LayoutKey key{text, font, width, maxLines};
    if (const ClampedText* kept = layouts_.object(key))
        return *kept;
    // The cache takes ownership of the layout and deletes it on eviction, so the caller must not
    // keep the reference past the lifetime `clamped` documents.
    auto* laidOut = new ClampedText(text, font, width, maxLines);
    // The newest entry is the last the cache evicts, so the one returned before this stays too.
    layouts_.insert(std::move(key), laidOut);
    return *laidOut;
}

// The fixed part is 2·2 + 2·6 for the margins and padding, 6 + 6 for the two gaps, 8 for the
// divider gap and 1 for the divider: 37 pixels, plus the first line, two headline lines and three
// subheadline lines.
int MessageRowDelegate::rowHeight(const QFont& font, int rowWidth, bool withTagLines) {
    qreal height = 2 * outerVertical + 2 * paddingVertical + firstLineHeight(font) + stackSpacing +
                   subjectLines * lineHeight(TextStyles::font(Style::headline, font)) + stackSpacing +
                   previewLines * lineHeight(TextStyles::font(Style::subheadline, font)) + dividerGap +
                   dividerThickness;
    if (withTagLines) {
        // For example, a 300-pixel row leaves 300 − 12 − 24 = 264 pixels for chips. The floor of 1
        // keeps the flow layout working on a row narrower than its margins.
        const qreal contentWidth = rowWidth - 2 * outerHorizontal - 2 * paddingHorizontal;
        height += stackSpacing + widestTagLinesHeight(font, std::max<qreal>(1, contentWidth));
    }
    // Rounded up so fractional font heights never leave the last line short of room.
    return int(std::ceil(height));
}

// Whether any message has tags is asked of the model. A model of another type, or none, gives rows
// without tag lines.
QSize MessageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const MessageListModel*>(index.model());
    const bool withTags = model && model->anyTagged();
    const int width = option.widget ? option.widget->width() : option.rect.width();
    RowHeight& last = lastRowHeight_;
    // Every row asks for the same height, so it is recomputed only when the width, the tag flag or
    // the font differs from the last call. The width of 1 is ignored because rows span the
    // viewport.
    if (last.width != width || last.withTags != withTags || last.font != option.font)
        last = RowHeight{option.font, width, withTags, rowHeight(option.font, width, withTags)};
    return QSize(1, last.height);
}

void MessageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // A row whose message role holds no record paints nothing, not even the divider.
    const MessagePtr message = index.data(MessageListModel::MessageRole).value<MessagePtr>();
    if (!message)
        return;
    // Selection comes only from the supplied test, and an empty test means no row is ever
    // selected.
    const bool selected = isRowSelected_ && isRowSelected_(message->id);
    const RowColours colours(selected, option.palette);
    const QFont& base = option.font;
    const QFont caption = TextStyles::font(Style::caption, base);
    const QFont caption2 = TextStyles::font(Style::caption2, base);
    const QFont headline = TextStyles::font(Style::headline, base);
    const QFont subheadline = TextStyles::font(Style::subheadline, base);

    // Paired with the restore at the end of paint, so render hints, pens, fonts and clips set
    // below never leak to the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF background =
        QRectF(option.rect).adjusted(outerHorizontal, outerVertical, -outerHorizontal, -outerVertical);
    if (selected) {
        QPainterPath rounded;
        rounded.addRoundedRect(background, highlightRadius, highlightRadius);
        painter->fillPath(rounded, WindowPalette::systemAccent());
    }
    const QRectF content =
        background.adjusted(paddingHorizontal, paddingVertical, -paddingHorizontal, -paddingVertical);
    qreal y = content.top();
    LineSpans lines;

    // First line: sender, Trash badge, at least 8 pixels, relative date.
    const qreal firstHeight = firstLineHeight(base);
    // The date is measured first and right-aligned; it gets the full content width if it needs it,
    // and the sender takes whatever remains.
    const QString date = PlainText::singleLine(MessageRowContent::relativeDate(*message, Date::now()));
    const qreal dateWidth = std::min(content.width(), QFontMetricsF(caption).horizontalAdvance(date));
    drawOneLine(painter, QRectF(content.right() - dateWidth, y, dateWidth, firstHeight), caption,
                colours.secondary, date);
    // This can go negative on a narrow row; the sender's width is then clamped to 0 when drawn and
    // elided.
    qreal senderSpace = content.width() - dateWidth - minimumDateGap;
    QString badgeText;
    qreal shownBadgeWidth = 0;
    if (MessageRowContent::showsTrashBadge(*message)) {
        badgeText = PlainText::singleLine(MessageRowContent::trashBadgeText(*message));
        // The badge gets at most half of what the sender and badge share.
        const qreal natural = badgeWidth(badgeText, caption2);
        // For example, a sender space of 200 and a badge that wants 130 give a 100-pixel badge,
        // whose name is elided to 100 − 22 = 78 pixels, the 22 being the badge's chrome.
        shownBadgeWidth = std::min(natural, std::max<qreal>(0, senderSpace / 2));
        if (shownBadgeWidth < natural)
            badgeText = elidedLine(badgeText, caption2, shownBadgeWidth - badgeWidth(QString(), caption2));
        senderSpace -= shownBadgeWidth + stackSpacing;
    }
    const QString sender = elidedLine(MessageRowContent::senderText(*message), caption, senderSpace);
    drawOneLine(painter, QRectF(content.left(), y, std::max<qreal>(0, senderSpace), firstHeight), caption,
                colours.secondary, sender);
    // `badgeText` stays a null `QString` when there is no badge. A badge squeezed to zero width is
    // skipped as well.
    if (!badgeText.isNull() && shownBadgeWidth > 0) {
        const qreal badgeHeight = std::max(lineHeight(caption2), badgeSymbolSize) + 2 * badgeVerticalPadding;
        // The badge hugs the sender as actually drawn (its elided advance), not the end of the
        // sender's slot, so a short name leaves no gap.
        const qreal left = content.left() + QFontMetricsF(caption).horizontalAdvance(sender) + stackSpacing;
        drawBadge(painter, QRectF(left, y + (firstHeight - badgeHeight) / 2, shownBadgeWidth, badgeHeight),
                  badgeText, caption2, colours.badge);
    }
    // The first line's span is recorded so the hover strip can hide it whole.
    lines.emplace_back(y, y + firstHeight);
    y += firstHeight + lineSpacing;

    // Second line: unread dot, subject in two lines, paperclip, all on the subject's first baseline.
    qreal x = content.left();
    const qreal headlineAscent = QFontMetricsF(headline).ascent();
    if (!message->isRead) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.dot);
        painter->drawEllipse(QRectF(x, y + headlineAscent - dotSize, dotSize, dotSize));
        x += dotSize + secondLineSpacing;
    }
    const bool hasAttachments = !message->attachments.empty();
    // The paperclip's room is reserved only when the message has attachments; the width floor of 1
    // keeps the layout valid on tiny rows.
    const qreal subjectWidth =
        std::max<qreal>(1, content.right() - x - (hasAttachments ? paperclipSize + secondLineSpacing : 0));
    // The subject wraps onto its two lines but never breaks them itself.
    const ClampedText& subject = clamped(PlainText::singleLine(MessageRowContent::subjectText(*message)),
                                         headline, subjectWidth, subjectLines);
    painter->setPen(colours.subject);
    painter->setFont(headline);
    subject.draw(painter, QPointF(x, y));
    addLines(lines, subject, y);
    if (hasAttachments) {
        // The paperclip follows the subject's natural width, capped at its slot, so it sits right
        // after a short subject rather than at the far edge.
        const qreal left = x + std::min(subject.naturalWidth(), subjectWidth) + secondLineSpacing;
        SymbolIcon::paint(painter,
                          QRectF(left, y + headlineAscent - paperclipSize, paperclipSize, paperclipSize),
                          QStringLiteral("paperclip"), colours.secondary);
    }
    // Advances by the subject's real height (one or two lines); the fixed row height absorbs the
    // difference as space above the divider.
    y += subject.height() + stackSpacing;

    // Preview in at most three lines.
    const ClampedText& preview = clamped(index.data(MessageListModel::PreviewTextRole).toString(),
                                         subheadline, content.width(), previewLines);
    // The preview comes from the model's preview role, not from the record, and spans the full
    // content width.
    painter->setPen(colours.preview);
    painter->setFont(subheadline);
    preview.draw(painter, QPointF(content.left(), y));
    addLines(lines, preview, y);
    y += preview.height() + stackSpacing;

    // Tag chips, wrapped as words are.
    if (!message->tags().empty()) {
        const std::vector<TagChip> chips = MessageRowContent::tagChips(message->tags());
        std::vector<QSizeF> sizes;
        sizes.reserve(chips.size());
        for (const TagChip& chip : chips)
            sizes.push_back(TagChipPainter::size(chip, base));
        const FlowLayout::Arrangement arrangement =
            FlowLayout::arrange(content.width(), sizes, chipSpacing, chipSpacing);
        // Chips lying below the background's bottom are cut off there, so a chip set taller than
        // the reserved lines stays inside the row.
        painter->setClipRect(QRectF(content.left(), y, content.width(), background.bottom() - y));
        for (std::size_t i = 0; i < chips.size(); ++i) {
            // The content's top-left shifted down to `y`, so each flow position is taken from the
            // chip block's own top-left.
            TagChipPainter::paint(
                painter, content.topLeft() + QPointF(0, y - content.top()) + arrangement.positions[i],
                chips[i], option.palette, base);
            lines.emplace_back(y + arrangement.positions[i].y(),
                               y + arrangement.positions[i].y() + sizes[i].height());
        }
        // Clipping is turned off before the divider and hover layers, which must paint outside the
        // chip area.
        painter->setClipping(false);
    }

    // The divider closes the row; a selected row shows none.
    if (!selected)
        painter->fillRect(
            QRectF(content.left(), content.bottom() - dividerThickness, content.width(), dividerThickness),
            WindowPalette::gray28());
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        // Both tiles share one top and height, so the band worked out for the read-state tile
        // serves the trash tile too.
        const QRectF band =
            buttonBand(buttonRect(option.rect, base, RowButton::readState), background, lines);
        painter->save();
        // On a selected row, the band's accent fill is clipped to the rounded highlight so its
        // square ends don't poke past the rounded corners.
        if (selected) {
            QPainterPath rounded;
            rounded.addRoundedRect(background, highlightRadius, highlightRadius);
            painter->setClipPath(rounded);
        }
        painter->fillRect(band, selected ? WindowPalette::systemAccent() : WindowPalette::gray19());
        painter->restore();
        // The tiles are painted after the band so they stand on it.
        paintButton(painter, option.rect, base, *message, RowButton::readState, selected);
        paintButton(painter, option.rect, base, *message, RowButton::trash, selected);
    }
    painter->restore();
}

// The label names the action: a read message offers "Unread", and a message already in the Trash
// offers "Delete".
QString MessageRowDelegate::buttonLabel(const EmailMessage& message, RowButton button) {
    switch (button) {
    case RowButton::readState:
        return message.isRead ? tr("Unread") : tr("Read");
    case RowButton::trash:
        return message.isInTrash() ? tr("Delete") : tr("Trash");
    }
    return {};
}

QString MessageRowDelegate::buttonSymbol(const EmailMessage& message, RowButton button) {
    switch (button) {
    case RowButton::readState:
        return message.isRead ? QStringLiteral("envelope.badge") : QStringLiteral("envelope.open");
    case RowButton::trash:
        return message.isInTrash() ? QStringLiteral("trash.slash") : QStringLiteral("trash");
    }
    return {};
}

// For example, on a row whose left is 0 and width is 400, `right()` is 399, so the trash tile's
// left is 400 − 6 − 8 − width. The `+ 1` undoes `QRect`'s inclusive right edge.
QRect MessageRowDelegate::buttonRect(const QRect& rowRect, const QFont& font, RowButton button) {
    // One width for both states of both buttons, so a button keeps its place when its label changes.
    const QFontMetrics metrics(buttonFont(font));
    int textWidth = 0;
    for (const QString& label : {tr("Read"), tr("Unread"), tr("Trash"), tr("Delete")})
        textWidth = std::max(textWidth, metrics.horizontalAdvance(label));
    const int width = 2 * buttonPadding + buttonSymbolSize + buttonSpacing + textWidth;
    // Integer division centres the tile vertically; with an odd leftover the extra pixel goes
    // below.
    const int top = rowRect.top() + (rowRect.height() - buttonHeight) / 2;
    const int left = button == RowButton::readState
                         ? rowRect.left() + outerHorizontal + buttonInset
                         : rowRect.right() + 1 - outerHorizontal - buttonInset - width;
    return QRect(left, top, width, buttonHeight);
}

// The read-state tile is tested first, and the first tile containing the point wins.
std::optional<MessageRowDelegate::RowButton>
MessageRowDelegate::buttonAt(const QRect& rowRect, const QFont& font, const QPointF& position) {
    for (RowButton button : {RowButton::readState, RowButton::trash})
        if (QRectF(buttonRect(rowRect, font, button)).contains(position))
            return button;
    return std::nullopt;
}

void MessageRowDelegate::paintButton(QPainter* painter, const QRect& rowRect, const QFont& font,
                                     const EmailMessage& message, RowButton button, bool onAccent) const {
    const QRectF rect = buttonRect(rowRect, font, button);
    QPainterPath tile;
    tile.addRoundedRect(rect, buttonRadius, buttonRadius);
    painter->fillPath(tile, buttonFill(button));
    // Drawn in white at alpha 200, one pixel wide, around the tile's rounded path.
    if (onAccent) {
        // An accent tile on the accent highlight needs an edge to stand out.
        painter->setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tile);
    }
    const QColor ink(Qt::white);
    const qreal symbolLeft = rect.left() + buttonPadding;
    SymbolIcon::paint(
        painter,
        QRectF(symbolLeft, rect.center().y() - buttonSymbolSize / 2.0, buttonSymbolSize, buttonSymbolSize),
        buttonSymbol(message, button), ink);
    const qreal textLeft = symbolLeft + buttonSymbolSize + buttonSpacing;
    // The label's rectangle stops one padding short of the tile's right edge, where `drawOneLine`
    // elides a label that is too wide.
    drawOneLine(painter, QRectF(textLeft, rect.top(), rect.right() - buttonPadding - textLeft, rect.height()),
                buttonFont(font), ink, buttonLabel(message, button));
}

// Only mouse presses, double clicks and releases are looked at; every other event goes on to the
// view's own handling.
bool MessageRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const std::optional<RowButton> hit = buttonAt(option.rect, option.font, mouse->position());
    // `pressedRow_` is cleared on every release. The release is taken only for the left button,
    // after a held press or over a tile, so a right-button release over a tile still reaches the
    // view.
    if (type == QEvent::MouseButtonRelease) {
        // The release that ends a button press is the button's, wherever it happens.
        const bool ours = pressedRow_.isValid() || hit.has_value();
        pressedRow_ = QPersistentModelIndex();
        return ours && mouse->button() == Qt::LeftButton;
    }
    // A press that is not the left button, or that misses both tiles, is left to the view, which
    // selects the row as usual.
    if (mouse->button() != Qt::LeftButton || !hit)
        return false;
    const MessagePtr message = index.data(MessageListModel::MessageRole).value<MessagePtr>();
    if (!message)
        return false;
    // Held until the release, so a release away from the tile is still swallowed and
    // `holdsButtonPress` reports the press to the view.
    pressedRow_ = QPersistentModelIndex(index);
    // A double click is the second click of the pair: it acts again, as two clicks would.
    emit rowButtonClicked(message, *hit);
    return true;
}

// Returning true with the tooltip hidden keeps the view from showing any other tooltip over the
// row. Passing the tile's rectangle lets Qt hide the tip once the pointer leaves the tile.
bool MessageRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const MessagePtr message = index.data(MessageListModel::MessageRole).value<MessagePtr>();
    const std::optional<RowButton> hit = buttonAt(option.rect, option.font, event->pos());
    if (!message || !hit) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), PlainText::toolTip(buttonLabel(*message, *hit)), view->viewport(),
                       buttonRect(option.rect, option.font, *hit));
    return true;
}

} // namespace postlark

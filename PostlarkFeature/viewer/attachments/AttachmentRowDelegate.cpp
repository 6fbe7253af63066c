// AttachmentRowDelegate.cpp - paints and sizes the rows of the attachments list.
#include "viewer/attachments/AttachmentRowDelegate.hpp"

#include "viewer/attachments/AttachmentListModel.hpp"
#include "widgets/ClampedText.hpp"
#include "widgets/Opacity.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

// This is the line cap for names, used both when measuring and when painting, so the two heights
// agree.
constexpr int nameLineLimit = 64;
constexpr int detailsSpacing = 6;
constexpr int linesSpacing = 2;

QFont nameFont() {
    return TextStyles::font(TextStyles::Style::body);
}

QFont detailsFont() {
    return TextStyles::font(TextStyles::Style::caption);
}

/// The width the rows span: the list's viewport.
int rowWidth(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    // A widget that is not an item view gets a fallback width of 480.
    return view ? view->viewport()->width() : 480;
}

} // namespace

AttachmentRowDelegate::AttachmentRowDelegate(const AttachmentListModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model) {}

QString AttachmentRowDelegate::label(Button button) {
    switch (button) {
    case Button::preview:
        return tr("Preview");
    case Button::reveal:
        return tr("Reveal");
    }
    return {};
}

QString AttachmentRowDelegate::toolTip(Button button) {
    switch (button) {
    case Button::preview:
        return tr("Preview (Space)");
    case Button::reveal:
        return tr("Show in File Manager");
    }
    return {};
}

void AttachmentRowDelegate::clearCache() {
    // `heights_` resets itself only when the row count changes. Changed names at the same count,
    // or a new font or style, need this call.
    heights_.clear();
    buttonSizes_[0].reset();
    buttonSizes_[1].reset();
    oneLineHeight_ = -1;
}

QSize AttachmentRowDelegate::buttonSize(Button button, const QWidget* widget) const {
    // Each button's size is measured once and cached in the slot indexed by its enum value.
    std::optional<QSize>& size = buttonSizes_[static_cast<int>(button)];
    if (!size) {
        // As QPushButton measures itself, so the pictures match the buttons elsewhere in the window.
        QStyleOptionButton option;
        option.initFrom(widget);
        option.text = label(button);
        const QSize text = widget->fontMetrics().size(Qt::TextShowMnemonic, option.text);
        option.rect.setSize(text);
        size = widget->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, widget);
    }
    return *size;
}

int AttachmentRowDelegate::buttonsWidth(const QWidget* widget) const {
    return buttonSize(Button::preview, widget).width() + spacing + buttonSize(Button::reveal, widget).width();
}

int AttachmentRowDelegate::textWidth(int cardWidth, const QWidget* widget) const {
    // The text gets what is left after both paddings, the icon, two spacings and both buttons. It
    // never drops below 40 pixels.
    return std::max(40, cardWidth - 2 * padding - iconSize - 2 * spacing - buttonsWidth(widget));
}

QRect AttachmentRowDelegate::cardRect(const QRect& itemRect, int row) const {
    // Every row but the last leaves `rowGap` empty below its card inside its item rect. This
    // matches the height `sizeHint` adds.
    const bool last = row + 1 >= model_.rowCount();
    return itemRect.adjusted(0, 0, 0, last ? 0 : -rowGap);
}

QRect AttachmentRowDelegate::buttonRect(const QRect& card, Button button, const QWidget* widget) const {
    const QSize reveal = buttonSize(Button::reveal, widget);
    const QSize size = buttonSize(button, widget);
    // The buttons are right-aligned: Reveal sits against the right padding, and Preview sits one
    // spacing to its left. Both are centred vertically in the card.
    int right = card.right() + 1 - padding - reveal.width();
    if (button == Button::preview)
        right -= spacing + size.width();
    return QRect(right, card.top() + (card.height() - size.height()) / 2, size.width(), size.height());
}

std::optional<AttachmentRowDelegate::Button>
AttachmentRowDelegate::buttonAt(const QRect& card, const QPoint& position, const QWidget* widget) const {
    // The point is tested against Preview and then Reveal. Outside both the result is empty.
    for (Button button : {Button::preview, Button::reveal})
        if (buttonRect(card, button, widget).contains(position))
            return button;
    return std::nullopt;
}

int AttachmentRowDelegate::oneLineHeight() const {
    // A negative value means not yet measured. A single "X" on one line gives the height of a
    // one-line name.
    if (oneLineHeight_ < 0)
        oneLineHeight_ =
            static_cast<int>(std::ceil(ClampedText(QStringLiteral("X"), nameFont(), 1000, 1).height()));
    return oneLineHeight_;
}

int AttachmentRowDelegate::cardHeightFor(int nameHeight, const QWidget* widget) const {
    const int text = nameHeight + linesSpacing + QFontMetrics(detailsFont()).height();
    const int buttons =
        std::max(buttonSize(Button::preview, widget).height(), buttonSize(Button::reveal, widget).height());
    // The card is as tall as the tallest of the text block, the buttons and the icon, plus padding
    // above and below.
    return 2 * padding + std::max({text, buttons, iconSize});
}

int AttachmentRowDelegate::minimumRowHeight(const QWidget* widget) const {
    return cardHeightFor(oneLineHeight(), widget) + rowGap;
}

int AttachmentRowDelegate::cardHeight(int row, int cardWidth, const QWidget* widget) const {
    // When the row count changes, the whole cache is discarded. After that, each row's height is
    // reused while the card width stays the same.
    if (heights_.size() != std::size_t(model_.rowCount()))
        heights_.assign(std::size_t(model_.rowCount()), CachedHeight{});
    CachedHeight& cached = heights_[std::size_t(row)];
    if (cached.width == cardWidth)
        return cached.height;

    const QString& name = model_.row(row).name;
    const int width = textWidth(cardWidth, widget);
    int nameHeight = oneLineHeight();
    // A name has no line breaks (`AttachmentRow::of`) and most fit the width; measuring the advance
    // is far cheaper than laying the text out. The pixel of slack keeps a name that just fits from
    // wrapping when it is laid out for painting.
    if (QFontMetricsF(nameFont()).horizontalAdvance(name) > width - 1)
        nameHeight =
            static_cast<int>(std::ceil(ClampedText(name, nameFont(), width, nameLineLimit).height()));
    // The entry is keyed by card width, so resizing the list measures each row again when it is
    // asked for.
    cached = {cardWidth, cardHeightFor(nameHeight, widget)};
    return cached.height;
}

QSize AttachmentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    if (!widget || !index.isValid())
        return {};
    // Without a widget or a valid index, the size is empty.
    const int width = rowWidth(widget);
    const bool last = index.row() + 1 >= model_.rowCount();
    // This is the width at which `textWidth` reaches its floor of 40. Narrower viewports are
    // measured at this width, so the height matches the text width used in painting.
    const int minimumWidth = 2 * padding + iconSize + 40 + buttonsWidth(widget) + 2 * spacing;
    return {minimumWidth,
            cardHeight(index.row(), std::max(width, minimumWidth), widget) + (last ? 0 : rowGap)};
}

void AttachmentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    if (!widget || !index.isValid())
        return;
    const int row = index.row();
    const AttachmentRow& shown = model_.row(row);
    const QRect card = cardRect(option.rect, row);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The path is inset by one pixel so the 2-pixel focus outline is not clipped at the card edge.
    shape.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    painter->fillPath(shape, withOpacity(WindowPalette::gray25(), 0.9));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(WindowPalette::systemAccent(), 2));
        painter->drawPath(shape);
    }

    const QColor secondary = WindowPalette::secondaryLabel(option.palette);
    const int textLeft = card.left() + padding + iconSize + spacing;
    const int width = textWidth(card.width(), widget);
    const ClampedText name(shown.name, nameFont(), width, nameLineLimit);
    const QFontMetrics details(detailsFont());
    const qreal blockHeight = name.height() + linesSpacing + details.height();
    // The name and the details line form one block, centred vertically in the card.
    const qreal top = card.top() + (card.height() - blockHeight) / 2;

    SymbolIcon::paint(
        painter,
        QRectF(card.left() + padding, card.top() + (card.height() - iconSize) / 2.0, iconSize, iconSize),
        shown.symbol, secondary);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->setFont(nameFont());
    name.draw(painter, QPointF(textLeft, top));

    // "<type> • <size>": the bullet at half the secondary colour's strength; the type gives way.
    painter->setFont(detailsFont());
    const int bulletWidth = details.horizontalAdvance(QStringLiteral("•"));
    const int sizeWidth = details.horizontalAdvance(shown.size);
    // The size is never elided. The type takes what is left after the bullet, the size and two
    // spacings, and the room is clamped at zero so a narrow row still shows the bullet and the
    // size.
    const int typeRoom = std::max(0, width - bulletWidth - sizeWidth - 2 * detailsSpacing);
    const QString type = details.elidedText(shown.mimeType, Qt::ElideRight, typeRoom);
    // The details baseline sits one line spacing below the name block, as tall as the clamped
    // name.
    const int baseline = static_cast<int>(top + name.height() + linesSpacing) + details.ascent();
    int x = textLeft;
    painter->setPen(secondary);
    painter->drawText(x, baseline, type);
    x += details.horizontalAdvance(type) + detailsSpacing;
    painter->setPen(withOpacity(secondary, 0.5));
    painter->drawText(x, baseline, QStringLiteral("•"));
    x += bulletWidth + detailsSpacing;
    painter->setPen(secondary);
    painter->drawText(x, baseline, shown.size);
    painter->restore();

    // The buttons are painted after the restore, each with its own save and restore, so the text
    // pens and fonts do not carry over.
    for (Button button : {Button::preview, Button::reveal})
        paintButton(painter, card, button, row, widget);
}

void AttachmentRowDelegate::paintButton(QPainter* painter, const QRect& card, Button button, int row,
                                        const QWidget* widget) const {
    QStyleOptionButton option;
    option.initFrom(widget);
    // Hover and focus are removed so the buttons look the same whatever state the row has. A
    // button is drawn sunken only when `pressed_` holds this row and this button.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    const bool down = pressed_ && pressed_->first == row && pressed_->second == button;
    option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    option.rect = buttonRect(card, button, widget);
    option.text = label(button);
    painter->save();
    widget->style()->drawControl(QStyle::CE_PushButton, &option, painter, widget);
    painter->restore();
}

bool AttachmentRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Events other than tooltips, and missing arguments, go to the base class.
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const QRect card = cardRect(option.rect, index.row());
    const std::optional<Button> button = buttonAt(card, event->pos(), view);
    if (!button) {
        // Away from the buttons, the row has no tooltip, and any tooltip already shown is hidden.
        QToolTip::hideText();
        return false;
    }
    // Passing the button's rect makes the tooltip disappear once the pointer leaves that button.
    QToolTip::showText(event->globalPos(), toolTip(*button), view->viewport(),
                       buttonRect(card, *button, view));
    return true;
}

} // namespace postlark

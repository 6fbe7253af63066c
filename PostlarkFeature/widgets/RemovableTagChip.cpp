// RemovableTagChip.cpp - a tag chip with two click targets: the text selects, the cross removes.
#include "widgets/RemovableTagChip.hpp"

#include "widgets/PlainText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TagChipPainter.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace postlark {

namespace {

// Longer text is cut with an ellipsis at this width, so a tag whose text advances 300 pixels gets
// a text button 9 + 220 + 6 = 235 pixels wide.
constexpr qreal maxTextWidth = 220;
constexpr int textLeading = 9;
constexpr int textTrailing = 6;
constexpr int textVertical = 4;
/// The cross glyph's extent, with its insets around it.
constexpr int crossGlyph = 7;
// With the glyph's 7 pixels, the cross button's hint is 2 * 7 + 7 = 21 wide and 2 * 6 + 7 = 19
// high.
constexpr int crossHorizontal = 7;
constexpr int crossVertical = 6;
/// Drawn box of the cross image; its strokes fill about the glyph's extent.
constexpr int crossImage = 12;
/// Widget geometry is whole logical pixels, so the 0.5-pixel hairline sits in a one-pixel gap
/// that is neither button's.
constexpr int separatorGap = 1;
// The hairline is centred in the gap, (1 - 0.5) / 2 = 0.25 pixels from its left edge.
constexpr qreal separatorWidth = 0.5;
// The hairline stops this far short of the chip's top and bottom edges.
constexpr qreal separatorInset = 3;

/// The text part: a flat button whose whole inset rectangle is the hit area.
class ChipTextButton : public QAbstractButton {
public:
    // Only the one-line form is kept, so line breaks or TABs in a tag cannot wrap or split the
    // chip's text.
    ChipTextButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent), line_(PlainText::singleLine(text)) {}

    QSize sizeHint() const override {
        const QFontMetricsF metrics(captionFont());
        // The measured width is clamped to the same limit that `shownText` elides at, then rounded
        // up to whole pixels so the text rectangle is never narrower than the text.
        const qreal width = std::min(metrics.horizontalAdvance(line_), maxTextWidth);
        return QSize(textLeading + int(std::ceil(width)) + textTrailing,
                     int(std::ceil(metrics.height())) + 2 * textVertical);
    }

    QString shownText() const {
        return QFontMetricsF(captionFont()).elidedText(line_, Qt::ElideRight, maxTextWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(captionFont());
        painter.setPen(WindowPalette::label85(palette()));
        // These insets mirror the ones `sizeHint` adds, so at its hinted size the rectangle is
        // exactly the clamped text width.
        const QRect textRect = rect().adjusted(textLeading, textVertical, -textTrailing, -textVertical);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
        // The focus frame is inset by 2 pixels, so it stays inside the chip's capsule background.
        if (hasFocus() && focusPolicy() != Qt::NoFocus) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }

private:
    // The caption style is derived from the widget's current font, so a font change on the chip
    // changes both the measured and the painted text.
    QFont captionFont() const { return TextStyles::font(TextStyles::Style::caption, font()); }

    QString line_;
};

/// The cross: a flat button drawn in the colour its chip chooses.
class ChipCrossButton : public QAbstractButton {
public:
    ChipCrossButton(const RemovableTagChip* chip, QWidget* parent) : QAbstractButton(parent), chip_(chip) {
        setProperty(SymbolIcon::propertyName, QStringLiteral("xmark"));
    }

    QSize sizeHint() const override {
        return QSize(2 * crossHorizontal + crossGlyph, 2 * crossVertical + crossGlyph);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The hover state lives on the chip, which watches this button's Enter and Leave events
        // and asks it to repaint when the state flips.
        const QColor colour = chip_->isHovering() ? palette().color(QPalette::WindowText)
                                                  : WindowPalette::secondaryLabel(palette());
        // The 12-pixel box is centred even when that falls between pixels, as with the 21 by 19
        // hint: (4.5, 3.5).
        const QRectF box((width() - crossImage) / 2.0, (height() - crossImage) / 2.0, crossImage, crossImage);
        SymbolIcon::paint(&painter, box, QStringLiteral("xmark"), colour);
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }

private:
    const RemovableTagChip* chip_;
};

} // namespace

RemovableTagChip::RemovableTagChip(const QString& text, std::function<void()> onSelect,
                                   std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), text_(text), onSelect_(std::move(onSelect)), onRemove_(std::move(onRemove)) {
    select_ = new ChipTextButton(text, this);
    remove_ = new ChipCrossButton(this, this);
    // The full, uncut tag text goes into the tooltip, which `setToolTip` escapes so markup in a
    // tag shows literally.
    PlainText::setToolTip(select_, tr("Show messages tagged %1").arg(text));
    select_->setAccessibleName(tr("Filter by tag %1").arg(text));
    PlainText::setToolTip(remove_, tr("Remove tag %1").arg(text));
    remove_->setAccessibleName(tr("Remove tag %1").arg(text));
    // An empty callback is allowed and makes the click do nothing.
    connect(select_, &QAbstractButton::clicked, this, [this] {
        if (onSelect_)
            onSelect_();
    });
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (onRemove_)
            onRemove_();
    });
    // Only the cross follows the pointer.
    remove_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    placeButtons();
}

// The chip is the two hints side by side with the one-pixel gap: 235 + 1 + 21 = 257 wide, as high
// as the taller part.
QSize RemovableTagChip::sizeHint() const {
    const QSize text = select_->sizeHint();
    const QSize cross = remove_->sizeHint();
    return QSize(text.width() + separatorGap + cross.width(), std::max(text.height(), cross.height()));
}

// Layouts may not shrink the chip, since the buttons are placed at their hinted sizes regardless
// of the chip's size.
QSize RemovableTagChip::minimumSizeHint() const {
    return sizeHint();
}

void RemovableTagChip::placeButtons() {
    const QSize text = select_->sizeHint();
    const QSize cross = remove_->sizeHint();
    // Each button is centred vertically on its own, so parts of different heights share one middle
    // line.
    select_->setGeometry(0, (height() - text.height()) / 2, text.width(), text.height());
    remove_->setGeometry(text.width() + separatorGap, (height() - cross.height()) / 2, cross.width(),
                         cross.height());
}

void RemovableTagChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TagChipPainter::paintBackground(&painter, QRectF(rect()), palette());
    // right() is the last pixel column of the text button, so right() + 1 is the gap's first
    // column; a 235-wide text button gives x = 235 + 0.25.
    const qreal x = select_->geometry().right() + 1 + (separatorGap - separatorWidth) / 2;
    painter.fillRect(QRectF(x, separatorInset, separatorWidth, height() - 2 * separatorInset),
                     WindowPalette::separator(palette()));
}

void RemovableTagChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void RemovableTagChip::changeEvent(QEvent* event) {
    // The caption font follows the chip's font, so both hints change; updateGeometry lets the
    // layout ask for the new size.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        placeButtons();
    }
    QWidget::changeEvent(event);
}

bool RemovableTagChip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == remove_) {
        if (event->type() == QEvent::Enter)
            setHovering(true);
        else if (event->type() == QEvent::Leave)
            setHovering(false);
    }
    // Events are only observed here; the base class decides, so the cross still gets its own Enter
    // and Leave.
    return QWidget::eventFilter(watched, event);
}

void RemovableTagChip::setHovering(bool hovering) {
    // An unchanged state returns early, sparing a repaint and a duplicate signal.
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    // Only the cross's colour depends on hovering, so only it is repainted.
    remove_->update();
    emit hoveringChanged(hovering);
}

} // namespace postlark

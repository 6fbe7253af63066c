// TagChipPainter.cpp - measures and paints tag chips and the capsule behind every chip.
#include "widgets/TagChipPainter.hpp"

#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace postlark {

namespace {

// The width the text takes inside the chip: its natural one-line advance, capped at `maxTextWidth`
// when one is set. For example, a natural 120 with a cap of 80 gives 80, the width `shownText`
// elides to.
qreal textWidth(const TagChip& chip, const QFontMetricsF& metrics, const QString& line) {
    const qreal natural = metrics.horizontalAdvance(line);
    return chip.maxTextWidth ? std::min(natural, *chip.maxTextWidth) : natural;
}

} // namespace

// Padding on each side, horizontal then vertical. The trailing return covers a value outside the
// two listed sizes.
TagChipPainter::Insets TagChipPainter::insets(TagChip::Size size) {
    switch (size) {
    case TagChip::Size::compact:
        return {6, 2};
    case TagChip::Size::regular:
        return {9, 4};
    }
    return {6, 2};
}

QFont TagChipPainter::font(TagChip::Size size, const QFont& base) {
    switch (size) {
    case TagChip::Size::compact:
        return TextStyles::font(TextStyles::Style::caption2, base);
    case TagChip::Size::regular:
        return TextStyles::font(TextStyles::Style::caption, base);
    }
    return base;
}

// The line is collapsed by `PlainText::singleLine` and then elided in the same font that `size`
// measures with, so the drawn text fits the width `size` reserved.
QString TagChipPainter::shownText(const TagChip& chip, const QFont& base) {
    const QString line = PlainText::singleLine(chip.text);
    if (!chip.maxTextWidth)
        return line;
    return QFontMetricsF(font(chip.size, base)).elidedText(line, Qt::ElideRight, *chip.maxTextWidth);
}

// Measures the collapsed text, not the elided one; when the text is cut, the cap stands in for its
// width. For example, a compact chip with text 40.3 wide and font height 12.4 gives 41 + 12 = 53
// by 13 + 4 = 17.
QSizeF TagChipPainter::size(const TagChip& chip, const QFont& base) {
    const QFontMetricsF metrics(font(chip.size, base));
    const Insets inset = insets(chip.size);
    const qreal width = textWidth(chip, metrics, PlainText::singleLine(chip.text));
    return QSizeF(std::ceil(width) + 2 * inset.horizontal, std::ceil(metrics.height()) + 2 * inset.vertical);
}

QRectF TagChipPainter::paint(QPainter* painter, const QPointF& topLeft, const TagChip& chip,
                             const QPalette& palette, const QFont& base) {
    // The rectangle comes from `size`, so what is painted and what is returned match what layout
    // measured.
    const QRectF rect(topLeft, size(chip, base));
    paintBackground(painter, rect, palette);
    const Insets inset = insets(chip.size);
    // `save` and `restore` keep the chip's font and pen from leaking into the caller's painter.
    painter->save();
    painter->setFont(font(chip.size, base));
    painter->setPen(WindowPalette::label85(palette));
    // Text goes inside the insets, vertically centred, in one line.
    painter->drawText(rect.adjusted(inset.horizontal, inset.vertical, -inset.horizontal, -inset.vertical),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText(chip, base));
    painter->restore();
    return rect;
}

void TagChipPainter::paintBackground(QPainter* painter, const QRectF& rect, const QPalette& palette) {
    // A radius of half the height makes both ends fully round. For example, a chip 17 tall gets a
    // radius of 8.5.
    const qreal radius = rect.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(rect, radius, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(capsule, WindowPalette::quaternaryLabel(palette));
    // A 0.5-wide stroke is centred on the capsule's edge, so it lies half inside and half outside
    // `rect`.
    QPen outline(WindowPalette::separator(palette), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter->strokePath(capsule, outline);
    painter->restore();
}

} // namespace postlark

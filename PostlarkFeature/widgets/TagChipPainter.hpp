// TagChipPainter.hpp - measures and paints tag chips and the capsule behind every chip.
#pragma once

#include "widgets/TagChip.hpp"

#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QPalette;

namespace postlark {

/// Draws `TagChip` values without a widget per chip, for the message rows: the text in the
/// caption-2 style (compact) or the caption style (regular), inset 6 by 2 or 9 by 4 logical pixels,
/// on a capsule filled with the palette's quaternary label colour and outlined with a 0.5-pixel
/// separator line. The text is plain, on one line (line breaks show as spaces), cut at the end with
/// an ellipsis when it is wider than the chip's `maxTextWidth`. Colours follow the palette given,
/// so the chips follow a light or dark palette by themselves.
///
/// Threading: main thread (font metrics). Ownership: none; the painter stays the caller's.
/// Errors: none; an empty text still gives the insets and the capsule.
struct TagChipPainter {
    struct Insets {
        qreal horizontal;
        qreal vertical;
    };
    static Insets insets(TagChip::Size size);
    /// The chip text's font: the caption-2 or caption style of `base`.
    static QFont font(TagChip::Size size, const QFont& base);

    /// The text as drawn: one line, elided at `maxTextWidth`.
    static QString shownText(const TagChip& chip, const QFont& base);
    /// The chip's size in logical pixels.
    static QSizeF size(const TagChip& chip, const QFont& base);
    /// Paints the chip with its top-left corner at `topLeft`; returns the rectangle it took.
    static QRectF paint(QPainter* painter, const QPointF& topLeft, const TagChip& chip,
                        const QPalette& palette, const QFont& base);
    /// The capsule behind every chip, filling `rect`.
    static void paintBackground(QPainter* painter, const QRectF& rect, const QPalette& palette);
};

} // namespace postlark

// ReadingOrder.hpp - whether part of a text is drawn left to right as it is written.
#pragma once

#include <QFont>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>

namespace postlark::testing {

/// Whether the characters of `part`, found in `text` (the text of `layout`, laid out already),
/// stand left to right one after the other on their line. An override before `part` reverses them.
inline bool drawnInReadingOrder(const QTextLayout& layout, const QString& text, const QString& part) {
    const qsizetype start = text.indexOf(part);
    if (start < 0 || part.size() < 2 || layout.lineCount() == 0)
        return false;
    const QTextLine line = layout.lineForTextPosition(static_cast<int>(start));
    if (!line.isValid())
        return false;
    qreal previous = line.cursorToX(static_cast<int>(start));
    for (qsizetype i = start + 1; i <= start + part.size(); ++i) {
        const qreal x = line.cursorToX(static_cast<int>(i));
        if (x <= previous)
            return false;
        previous = x;
    }
    return true;
}

/// As above for a block of a shown document (a text view's or a label's own layout).
inline bool drawnInReadingOrder(const QTextBlock& block, const QString& part) {
    return block.layout() && drawnInReadingOrder(*block.layout(), block.text(), part);
}

/// As above, with `text` laid out as one line the way labels and painted cells lay it out (Qt's
/// bidirectional algorithm, the paragraph's direction taken from the text).
inline bool drawnInReadingOrder(const QString& text, const QString& part, const QFont& font = QFont()) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    return drawnInReadingOrder(layout, text, part);
}

} // namespace postlark::testing

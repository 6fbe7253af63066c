// ClampedText.hpp - plain text wrapped into at most a few lines, the last one cut with an ellipsis.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

class QPainter;

namespace postlark {

/// Lays plain text out with QTextLayout in lines of a given width, wrapping at word boundaries (or
/// anywhere inside a word wider than the line), and keeps at most `maxLines` lines. When the text
/// needs more, the last kept line ends with "…" (cut to fit the width). Line feeds, carriage
/// returns and CR LF pairs break lines, as in a text view; other controls and direction controls
/// show as `PlainText::multiLine` makes them (a caller wanting one line passes `singleLine`'s
/// text); nothing is ever read as markup.
///
/// Only the start of a very long text can be shown, so at most `maxLines` × `charactersPerLine`
/// characters are laid out; the result is the same as for the whole text.
///
/// Threading: main thread (fonts). Ownership: a value that owns its layout. Errors: none.
class ClampedText {
public:
    /// More characters than any line can hold at the widths the windows use.
    static constexpr qsizetype charactersPerLine = 2000;

    ClampedText(const QString& text, const QFont& font, qreal width, int maxLines);
    ClampedText(const ClampedText&) = delete;
    ClampedText& operator=(const ClampedText&) = delete;

    int lineCount() const { return lineCount_; }
    /// Whether the text needed more lines than it got.
    bool isElided() const { return elided_; }
    /// The widest drawn line.
    qreal naturalWidth() const { return naturalWidth_; }
    qreal height() const { return height_; }
    /// The first line's ascent, for aligning marks on its baseline.
    qreal firstAscent() const { return firstAscent_; }
    /// Where line `i` (below `lineCount`) lies, relative to the first line's top-left.
    QRectF lineRect(int i) const { return layout_.lineAt(i).rect(); }
    /// The lines as drawn, the cut last one with its "…".
    QStringList lines() const;

    /// Draws the lines with the painter's pen, the first line's top-left at `topLeft`.
    void draw(QPainter* painter, const QPointF& topLeft) const;

private:
    QTextLayout layout_;
    QFont font_;
    int lineCount_ = 0;
    bool elided_ = false;
    /// The last line's text when it is cut.
    QString elidedLast_;
    qreal naturalWidth_ = 0;
    qreal height_ = 0;
    qreal firstAscent_ = 0;
};

} // namespace postlark

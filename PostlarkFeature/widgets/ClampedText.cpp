// ClampedText.cpp - plain text wrapped into at most a few lines, the last one cut with an ellipsis.
#include "widgets/ClampedText.hpp"

#include "widgets/PlainText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace postlark {

namespace {

constexpr QChar lineSeparator(0x2028);
constexpr QChar ellipsis(0x2026);

/// QTextLayout breaks lines only at U+2028, so line feeds and carriage returns become that.
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(lineSeparator));
    text.replace(QChar('\r'), lineSeparator);
    text.replace(QChar('\n'), lineSeparator);
    return text;
}

} // namespace

ClampedText::ClampedText(const QString& text, const QFont& font, qreal width, int maxLines) : font_(font) {
    // The limit is at least one line's worth: maxLines 3 allows 6000 characters, and 0 or less
    // still allows 2000.
    const qsizetype limit = qsizetype(std::max(maxLines, 1)) * charactersPerLine;
    // Remembered so the text counts as elided even when the kept characters fit into the lines.
    const bool cut = text.size() > limit;
    QString shown = withLineSeparators(PlainText::multiLine(cut ? text.left(limit) : text));
    // Taken after conversion, since the layout's positions refer to this string.
    const qsizetype length = shown.size();

    layout_.setText(shown);
    layout_.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
    layout_.beginLayout();
    qreal y = 0;
    QTextLine last;
    // Lines are made one by one until maxLines is reached or the layout has no text left, which it
    // signals with an invalid line.
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout_.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Lines stack without gaps, so the total height is the sum of the line heights.
        y += line.height();
        if (i == 0)
            firstAscent_ = line.ascent();
        naturalWidth_ = std::max(naturalWidth_, line.naturalTextWidth());
        last = line;
        ++lineCount_;
    }
    layout_.endLayout();
    height_ = y;
    // With maxLines of 0 or less no line exists, so there is nothing to cut.
    if (!last.isValid())
        return;

    // The index just past the last kept line; below the text's length means text remains, e.g. 3
    // lines ending at 140 of 300 characters.
    const qsizetype lastEnd = last.textStart() + last.textLength();
    elided_ = cut || lastEnd < length;
    if (!elided_)
        return;
    const QFontMetricsF metrics(font);
    // The last line fits, having ended at a hard break; the separator is dropped and the ellipsis
    // appended, cut again if too wide.
    const bool forcedBreak = lastEnd > 0 && shown.at(lastEnd - 1) == lineSeparator;
    if (forcedBreak) {
        // The line ended at a break: keep it and mark that text follows.
        const QString content = shown.mid(last.textStart(), last.textLength() - 1);
        elidedLast_ = metrics.elidedText(PlainText::singleLine(content) + ellipsis, Qt::ElideRight, width);
    } else {
        // Otherwise all remaining text is joined into one line starting at the last line, and
        // elidedText cuts it at the width.
        elidedLast_ =
            metrics.elidedText(PlainText::singleLine(shown.mid(last.textStart())), Qt::ElideRight, width);
    }
    // The cut line may be wider than the laid-out one, but never counts wider than the width.
    naturalWidth_ = std::max(naturalWidth_, std::min(width, metrics.horizontalAdvance(elidedLast_)));
}

QStringList ClampedText::lines() const {
    QStringList lines;
    const QString text = layout_.text();
    for (int i = 0; i < lineCount_; ++i) {
        if (elided_ && i == lineCount_ - 1) {
            lines.append(elidedLast_);
            break;
        }
        const QTextLine line = layout_.lineAt(i);
        QString part = text.mid(line.textStart(), line.textLength());
        // The separator ending a hard-broken line is not part of its shown text.
        if (part.endsWith(lineSeparator))
            part.chop(1);
        lines.append(part);
    }
    return lines;
}

void ClampedText::draw(QPainter* painter, const QPointF& topLeft) const {
    // The layout draws every line except a cut last one, which is drawn from elidedLast_.
    const int drawnByLayout = elided_ ? lineCount_ - 1 : lineCount_;
    for (int i = 0; i < drawnByLayout; ++i)
        layout_.lineAt(i).draw(painter, topLeft);
    if (!elided_ || lineCount_ == 0)
        return;
    const QTextLine last = layout_.lineAt(lineCount_ - 1);
    painter->save();
    painter->setFont(font_);
    // drawText places text by its baseline, so the line's ascent is added to its top; save and
    // restore keep the caller's font.
    painter->drawText(topLeft + QPointF(0, last.y() + last.ascent()), elidedLast_);
    painter->restore();
}

} // namespace postlark

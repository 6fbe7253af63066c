// DisplayLines.cpp - very long lines of mail text cut into display lines, and joined again on copy.
#include "viewer/text/DisplayLines.hpp"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace postlark {

DisplayLines DisplayLines::of(const QString& text) {
    DisplayLines lines;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    // Most texts have no line that long: they are shown as given, without a copy.
    qsizetype longest = 0;
    // This first pass only measures the longest run between LFs; the last run ends at the text's
    // end.
    for (qsizetype start = 0; start < size;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    if (longest <= limit) {
        lines.text = text;
        return lines;
    }

    QString& out = lines.text;
    // Cuts add at most one LF per `limit` characters, which bounds the output: a 20000-character
    // line becomes 3 pieces with 2 added breaks.
    out.reserve(size + size / limit + 1);
    int block = 0;
    for (qsizetype start = 0; start < size;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        for (qsizetype piece = start; piece < end;) {
            qsizetype stop = std::min(end, piece + limit);
            // A cut that would fall just before a low surrogate moves one character on, so the
            // pair stays in one piece and that piece holds limit + 1 characters.
            if (stop < end && data[stop].isLowSurrogate())
                ++stop;
            if (piece > start) {
                out.append(u'\n');
                // `block` counts output blocks, since every added break and every original LF ends
                // one; that 20000-character line as the first line gives blocks 0, 1, 2 with
                // continuations {1, 2}.
                lines.continuations.insert(++block);
            }
            out.append(data + piece, stop - piece);
            piece = stop;
        }
        // An LF is written only where the original had one, so a last line without LF ends without
        // one here too.
        if (end < size) {
            out.append(u'\n');
            ++block;
        }
        start = end + 1;
    }
    return lines;
}

QString DisplayLines::selectedOriginal(const QTextCursor& cursor) const {
    const QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString copied;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int from = std::max(start, block.position()) - block.position();
        // block.length() counts the block's separator, so `to` stops before it; every block after
        // the first starts at offset 0.
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        // Between blocks an LF is put back only where a block began at an original line break; a
        // continuation block joins the previous one directly.
        if (block.position() > start && !continuations.contains(block.blockNumber()))
            copied.append(u'\n');
        copied.append(block.text().mid(from, std::max(0, to - from)));
    }
    return copied;
}

} // namespace postlark

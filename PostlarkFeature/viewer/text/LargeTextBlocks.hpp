// LargeTextBlocks.hpp - a large plain text gathered into few document blocks, and mapped back on copy.
#pragma once

#include <QString>

#include <vector>

class QTextCursor;

namespace postlark {

/// Qt's plain-text layout makes a layout object for every block whenever the document is shown or
/// its width changes, so a text of a million one-line blocks stalls the window for a second each
/// time. Here the lines of a large text share blocks of up to `limit` characters: the breaks inside
/// a block are line separators (U+2028, shown as line breaks), and a block ends at the first break
/// after `target` characters or is cut at `limit` (never inside a surrogate pair or a CR LF; a
/// single huge block lays out in minutes). Every break Qt would take as a block end (LF, CR, CR LF,
/// U+2029, U+FDD0, U+FDD1) is one of these, so the document's blocks are exactly the ones counted.
///
/// Each block's start in the original text is kept: within a block a character stands for one
/// original character, or for a CR LF, so a selection maps back to the original exactly.
///
/// A plain value; any thread. Errors: none.
struct LargeTextBlocks {
    static constexpr qsizetype limit = 8192;
    static constexpr qsizetype target = 4096;

    /// What the document holds: LF at each block end, nowhere else.
    QString text;
    /// For each block, where it starts in the original text.
    std::vector<qsizetype> starts;

    static LargeTextBlocks of(const QString& original);

    /// The original text selected by `cursor`, a cursor into a document made of `text`.
    QString selectedOriginal(const QString& original, const QTextCursor& cursor) const;

private:
    qsizetype originalPosition(const QString& original, const QTextCursor& cursor, int position) const;
};

} // namespace postlark

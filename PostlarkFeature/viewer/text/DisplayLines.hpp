// DisplayLines.hpp - very long lines of mail text cut into display lines, and joined again on copy.
#pragma once

#include <QString>

#include <set>

class QTextCursor;

namespace postlark {

/// Qt lays a single paragraph out as a whole, and one of megabytes without a line break takes
/// minutes; so a text is shown with a break after every `limit` characters of a line (never inside
/// a surrogate pair). The numbers of the blocks that continue a cut line are kept, so that a copy
/// gives back the text as it was, without the added breaks.
///
/// A plain value; any thread. Errors: none.
struct DisplayLines {
    static constexpr qsizetype limit = 8192;

    /// What is shown: the text itself when no line is longer than `limit` (no copy is made).
    QString text;
    /// Block numbers (0-based) that start after an added break.
    std::set<int> continuations;

    static DisplayLines of(const QString& text);

    /// The selected text of `cursor` (a cursor into a document holding `text`) with the added breaks
    /// removed.
    QString selectedOriginal(const QTextCursor& cursor) const;
};

} // namespace postlark

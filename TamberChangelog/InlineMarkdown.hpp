// InlineMarkdown.hpp - one line of inline Markdown into styled runs of plain text.
#pragma once

#include <QString>

#include <vector>

namespace tamber {

/// A stretch of text with one style. `link` is the destination as written (empty for none); the
/// caller decides whether it may ever be opened.
struct InlineRun {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    QString link;
    bool operator==(const InlineRun&) const = default;
};

/// Reads the inline part of Markdown: **strong**/__strong__, *emphasis*/_emphasis_ (with the
/// flanking and rule-of-three logic of CommonMark), `code` spans, [text](destination "title") links
/// and backslash escapes. An image ![alt](source) shows its alt text and loads nothing. Nothing else
/// is markup: block syntax, HTML and anything unmatched stay literal. Line breaks (LF, CRLF, CR)
/// become U+2028 and runs of spaces are kept. Link destinations with parentheses are not read.
///
/// Linear in the length of the text (no backtracking), so a hostile item cannot stall the window.
/// Pure; any thread.
struct InlineMarkdown {
    static std::vector<InlineRun> parse(const QString& text);
};

} // namespace tamber

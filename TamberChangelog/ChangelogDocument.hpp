// ChangelogDocument.hpp - lays a changelog out as a rich-text document for the What's New window.
#pragma once

#include "TamberChangelog/ChangelogFeed.hpp"

#include <QPalette>

#include <cstddef>

#include <cstddef>

class QTextDocument;

namespace tamber {

/// Fills a QTextDocument with a changelog: per version a header (version, "Latest" on the latest,
/// the date at the trailing edge), a tinted label per section, a dotted line per change and a rule.
/// Built with QTextCursor from plain texts only, never from HTML or Markdown, so feed text is never
/// read as markup; change texts go through `InlineMarkdown`, links carry their destination as an
/// anchor for the view to gate. Main thread (QTextDocument belongs to its thread); no errors.
///
/// A long changelog is built in parts (`clear`, then `append` for consecutive ranges of versions),
/// so the first versions can be painted while the rest is still being added.
struct ChangelogDocument {
    /// Replaces the content of `document` with all of `feed`; `palette` gives the text, secondary
    /// and accent colours.
    static void build(QTextDocument& document, const ChangelogFeed& feed, const QPalette& palette,
                      qreal width);
    /// Empties `document` and sets its margins.
    static void clear(QTextDocument& document);
    /// Appends the versions [`from`, `to`) of `feed` to a document that holds the versions before.
    /// `width` is the text area's, for the header dates.
    static void append(QTextDocument& document, const ChangelogFeed& feed, std::size_t from, std::size_t to,
                       const QPalette& palette, qreal width);
    /// Moves the dates of the headers among the blocks [`firstBlock`, `lastBlock`] to the trailing
    /// edge of a text area `width` wide. A resize only needs the headers in sight: the view calls
    /// this for them, and again for others as they scroll into sight.
    static void alignDates(QTextDocument& document, qreal width, int firstBlock, int lastBlock);
    /// The colour of a section kind: "new", "improved", "fixed" (exactly), else the secondary colour.
    static QColor sectionColor(const QString& type, const QPalette& palette);
};

} // namespace tamber

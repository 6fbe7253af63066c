// ChangelogDocument.hpp - lays a changelog out as a rich-text document for the What's New window.
#pragma once

#include "TamberChangelog/ChangelogFeed.hpp"

#include <QPalette>

class QTextDocument;

namespace tamber {

/// Fills a QTextDocument with a changelog: per version a header (version, "Latest" on the latest,
/// the date at the trailing edge), a tinted label per section, a dotted line per change and a rule.
/// Built with QTextCursor from plain texts only, never from HTML or Markdown, so feed text is never
/// read as markup; change texts go through `InlineMarkdown`, links carry their destination as an
/// anchor for the view to gate. Main thread (QTextDocument belongs to its thread); no errors.
struct ChangelogDocument {
    /// Replaces the content of `document`; `palette` gives the text, secondary and accent colours.
    static void build(QTextDocument& document, const ChangelogFeed& feed, const QPalette& palette);
    /// Moves the header dates to the trailing edge of a text area `width` wide.
    static void alignDates(QTextDocument& document, qreal width);
    /// The colour of a section kind: "new", "improved", "fixed" (exactly), else the secondary colour.
    static QColor sectionColor(const QString& type, const QPalette& palette);
};

} // namespace tamber

// ChangelogDocument.cpp - lays a changelog out as a rich-text document for the What's New window.
#include "TamberChangelog/ChangelogDocument.hpp"

#include "TamberChangelog/InlineMarkdown.hpp"
#include "TamberChangelog/ReleaseDate.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace tamber {

namespace {

// The root frame gets this margin on every side in clear, and dateTab subtracts it twice so the
// date tab stays inside the text column.
constexpr qreal margin = 20;
// Marks the header blocks, whose date tab follows the width of the text area.
constexpr int headerBlockProperty = QTextFormat::UserProperty + 1;

// The right-tab position for header dates is measured from the text edge. For a 480-wide area it
// is 480 - 40 - 2 = 438, and widths of 42 or less clamp to 0.
qreal dateTab(qreal width) {
    return std::max<qreal>(0, width - 2 * margin - 2);
}

QColor withAlpha(const QColor& color, qreal alpha) {
    return TextStyle::withAlpha(color, alpha);
}

QColor secondary(const QPalette& palette) {
    return TextStyle::secondary(palette, QPalette::Text);
}

QTextCharFormat scaledFormat(const QFont& base, qreal scale, QFont::Weight weight, const QColor& color) {
    QTextCharFormat format;
    format.setFont(TextStyle::font(base, scale, weight));
    format.setForeground(color);
    return format;
}

/// A capsule-like label: the text padded by thin spaces on a tinted background.
void insertLabel(QTextCursor& cursor, const QString& text, QTextCharFormat format, const QColor& color,
                 qreal alpha) {
    format.setForeground(color);
    format.setBackground(withAlpha(color, alpha));
    // U+2009 thin spaces pad both ends, so the tinted background reaches a little past the glyphs.
    const QString pad(QChar(0x2009));
    cursor.insertText(pad + text + pad, format);
}

void insertItem(QTextCursor& cursor, const QString& item, const QTextCharFormat& base,
                const QPalette& palette) {
    // The bullet and en space use the text colour at 35% alpha. With itemBlock's left margin 14
    // and indent -14, they hang left of the wrapped lines.
    QTextCharFormat dot = base;
    dot.setForeground(withAlpha(palette.color(QPalette::Text), 0.35));
    cursor.insertText(QStringLiteral("•\u2002"), dot);
    const QFont monospace(QStringLiteral("monospace"));
    // Each parsed run gets its own copy of base, so flags combine: a strong link is bold,
    // underlined and link-coloured.
    for (const InlineRun& run : InlineMarkdown::parse(item)) {
        QTextCharFormat format = base;
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.emphasis)
            format.setFontItalic(true);
        if (run.code) {
            // When the font reports no families, the literal family name is used, so code runs
            // always request a monospace family.
            format.setFontFamilies(monospace.families().isEmpty() ? QStringList{QStringLiteral("monospace")}
                                                                  : monospace.families());
            format.setFontFixedPitch(true);
            format.setBackground(withAlpha(palette.color(QPalette::Text), 0.07));
        }
        // A link only becomes an anchor that carries its destination; nothing opens here, because
        // the view handles anchor clicks.
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            format.setForeground(palette.color(QPalette::Link));
            format.setFontUnderline(true);
            // The destination is HTML-escaped inside <qt>, so the tooltip shows it as text instead
            // of reading it as markup.
            format.setToolTip(QStringLiteral("<qt>") + run.link.toHtmlEscaped() + QStringLiteral("</qt>"));
        }
        cursor.insertText(run.text, format);
    }
}

} // namespace

// The match is exact and case-sensitive, so "New" or "fixed " falls through to the secondary text
// colour.
QColor ChangelogDocument::sectionColor(const QString& type, const QPalette& palette) {
    if (type == QLatin1String("new"))
        return QColor(0x2e, 0x9e, 0x44);
    if (type == QLatin1String("improved"))
        return QColor(0x2f, 0x6f, 0xde);
    if (type == QLatin1String("fixed"))
        return QColor(0xe0, 0x7b, 0x00);
    return secondary(palette);
}

void ChangelogDocument::build(QTextDocument& document, const ChangelogFeed& feed, const QPalette& palette,
                              qreal width) {
    // Clearing first leaves one empty block, which append reuses for the first header when it
    // starts at index 0.
    clear(document);
    append(document, feed, 0, feed.versions.size(), palette, width);
}

void ChangelogDocument::clear(QTextDocument& document) {
    // Disabling undo/redo keeps the document from recording each insertion of the build as an undo
    // step.
    document.clear();
    document.setUndoRedoEnabled(false);
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setMargin(margin);
    document.rootFrame()->setFrameFormat(root);
}

void ChangelogDocument::append(QTextDocument& document, const ChangelogFeed& feed, std::size_t from,
                               std::size_t to, const QPalette& palette, qreal width) {
    const QFont base = document.defaultFont();
    const QColor text = palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    const QTextCharFormat versionFormat = scaledFormat(base, TextStyle::title3, QFont::Bold, text);
    const QTextCharFormat badgeFormat = scaledFormat(base, TextStyle::caption2, QFont::DemiBold, accent);
    const QTextCharFormat dateFormat =
        scaledFormat(base, TextStyle::callout, QFont::Normal, secondary(palette));
    const QTextCharFormat labelFormat = scaledFormat(base, TextStyle::caption, QFont::DemiBold, text);
    const QTextCharFormat itemFormat = scaledFormat(base, TextStyle::callout, QFont::Normal, text);
    const QString latest = QCoreApplication::translate("ChangelogView", "Latest");
    const ReleaseDate formattedDate;

    // The date stands at the trailing edge through a right tab at the text width; the view moves
    // the tab of the headers in sight when the width changes (`alignDates`).
    QTextBlockFormat headerBlock;
    // alignDates looks for this property; it never touches the tabs of blocks without it.
    headerBlock.setProperty(headerBlockProperty, true);
    headerBlock.setBottomMargin(4);
    headerBlock.setTabPositions({QTextOption::Tab(dateTab(width), QTextOption::RightTab)});
    QTextBlockFormat labelBlock;
    labelBlock.setTopMargin(6);
    QTextBlockFormat itemBlock;
    itemBlock.setTopMargin(3);
    itemBlock.setLeftMargin(14);
    // A negative indent equal to the left margin gives a hanging indent, so the bullet starts 14
    // units left of the wrapped text.
    itemBlock.setTextIndent(-14);
    QTextBlockFormat ruleBlock;
    ruleBlock.setTopMargin(6);
    ruleBlock.setBottomMargin(24);
    // This empty block carries a full-width trailing ruler between versions, and its 24-unit
    // bottom margin is the gap before the next header.
    ruleBlock.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                          QTextLength(QTextLength::PercentageLength, 100));

    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // The loop is clamped to the feed size: to = 100 with 40 versions stops after index 39, and
    // from >= to inserts nothing.
    for (std::size_t index = from; index < to && index < feed.versions.size(); ++index) {
        const ChangelogFeed::Entry& entry = feed.versions[index];
        // Only version 0 reuses the document's existing first block, which is empty after clear.
        // Later versions start a new block after the previous rule.
        if (index == 0)
            cursor.setBlockFormat(headerBlock);
        else
            cursor.insertBlock(headerBlock);
        cursor.insertText(entry.version, versionFormat);
        // The check compares version text, so any entry whose version equals the first entry's
        // also gets the badge.
        if (entry.version == feed.versions.front().version) {
            cursor.insertText(QStringLiteral(" "), versionFormat);
            insertLabel(cursor, latest, badgeFormat, accent, 0.15);
        }
        cursor.insertText(QStringLiteral("\t") + formattedDate(entry.date), dateFormat);
        for (const ChangelogFeed::Section& section : entry.sections) {
            cursor.insertBlock(labelBlock);
            insertLabel(cursor, section.name, labelFormat, sectionColor(section.type, palette), 0.16);
            for (const QString& item : section.items) {
                cursor.insertBlock(itemBlock);
                insertItem(cursor, item, itemFormat, palette);
            }
        }
        cursor.insertBlock(ruleBlock);
    }
    cursor.endEditBlock();
}

// Headers whose tabs already match are skipped, and the edit block opens only at the first change,
// so a call that finds everything aligned edits nothing.
void ChangelogDocument::alignDates(QTextDocument& document, qreal width, int firstBlock, int lastBlock) {
    const QList<QTextOption::Tab> tabs{QTextOption::Tab(dateTab(width), QTextOption::RightTab)};
    QTextCursor cursor(&document);
    bool editing = false;
    // A negative first block, as the view passes near the top, clamps to 0. A last block past the
    // end just stops when the blocks run out.
    for (QTextBlock block = document.findBlockByNumber(std::max(0, firstBlock));
         block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(headerBlockProperty) || format.tabPositions() == tabs)
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        format.setTabPositions(tabs);
        // The cursor is placed on the header so that setBlockFormat replaces that block's format
        // with the copy, which keeps its other properties.
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace tamber

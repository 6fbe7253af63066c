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
#include <QTextTable>

namespace tamber {

namespace {

constexpr qreal margin = 20;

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
    const QString pad(QChar(0x2009));
    cursor.insertText(pad + text + pad, format);
}

void insertItem(QTextCursor& cursor, const QString& item, const QTextCharFormat& base,
                const QPalette& palette) {
    QTextCharFormat dot = base;
    dot.setForeground(withAlpha(palette.color(QPalette::Text), 0.35));
    cursor.insertText(QStringLiteral("•\u2002"), dot);
    const QFont monospace(QStringLiteral("monospace"));
    for (const InlineRun& run : InlineMarkdown::parse(item)) {
        QTextCharFormat format = base;
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.emphasis)
            format.setFontItalic(true);
        if (run.code) {
            format.setFontFamilies(monospace.families().isEmpty() ? QStringList{QStringLiteral("monospace")}
                                                                  : monospace.families());
            format.setFontFixedPitch(true);
            format.setBackground(withAlpha(palette.color(QPalette::Text), 0.07));
        }
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            format.setForeground(palette.color(QPalette::Link));
            format.setFontUnderline(true);
            format.setToolTip(QStringLiteral("<qt>") + run.link.toHtmlEscaped() + QStringLiteral("</qt>"));
        }
        cursor.insertText(run.text, format);
    }
}

} // namespace

QColor ChangelogDocument::sectionColor(const QString& type, const QPalette& palette) {
    if (type == QLatin1String("new"))
        return QColor(0x2e, 0x9e, 0x44);
    if (type == QLatin1String("improved"))
        return QColor(0x2f, 0x6f, 0xde);
    if (type == QLatin1String("fixed"))
        return QColor(0xe0, 0x7b, 0x00);
    return secondary(palette);
}

void ChangelogDocument::build(QTextDocument& document, const ChangelogFeed& feed, const QPalette& palette) {
    clear(document);
    append(document, feed, 0, feed.versions.size(), palette);
}

void ChangelogDocument::clear(QTextDocument& document) {
    document.clear();
    document.setUndoRedoEnabled(false);
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setMargin(margin);
    document.rootFrame()->setFrameFormat(root);
}

void ChangelogDocument::append(QTextDocument& document, const ChangelogFeed& feed, std::size_t from,
                               std::size_t to, const QPalette& palette) {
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

    // The header is a borderless one-row table as wide as the text: the version on the left, the
    // date in a right-aligned cell, so the date follows the window's width with no edit per version.
    QTextTableFormat headerTable;
    headerTable.setBorder(0);
    headerTable.setCellPadding(0);
    headerTable.setCellSpacing(0);
    headerTable.setMargin(0);
    headerTable.setBottomMargin(4);
    headerTable.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextBlockFormat dateBlock;
    dateBlock.setAlignment(Qt::AlignRight);
    QTextCharFormat dateCell;
    dateCell.setVerticalAlignment(QTextCharFormat::AlignBottom);
    QTextBlockFormat labelBlock;
    labelBlock.setTopMargin(6);
    QTextBlockFormat itemBlock;
    itemBlock.setTopMargin(3);
    itemBlock.setLeftMargin(14);
    itemBlock.setTextIndent(-14);
    QTextBlockFormat ruleBlock;
    ruleBlock.setTopMargin(6);
    ruleBlock.setBottomMargin(24);
    ruleBlock.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                          QTextLength(QTextLength::PercentageLength, 100));

    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (std::size_t index = from; index < to && index < feed.versions.size(); ++index) {
        const ChangelogFeed::Entry& entry = feed.versions[index];
        QTextTable* header = cursor.insertTable(1, 2, headerTable);
        QTextCursor left = header->cellAt(0, 0).firstCursorPosition();
        left.insertText(entry.version, versionFormat);
        if (entry.version == feed.versions.front().version) {
            left.insertText(QStringLiteral(" "), versionFormat);
            insertLabel(left, latest, badgeFormat, accent, 0.15);
        }
        QTextTableCell dateCellOfRow = header->cellAt(0, 1);
        dateCellOfRow.setFormat(dateCell);
        QTextCursor right = dateCellOfRow.firstCursorPosition();
        right.setBlockFormat(dateBlock);
        right.insertText(formattedDate(entry.date), dateFormat);
        // The block after the table takes the first section's label (or the rule).
        cursor.movePosition(QTextCursor::End);
        bool reuseBlock = true;
        const auto startBlock = [&](const QTextBlockFormat& format) {
            if (reuseBlock)
                cursor.setBlockFormat(format);
            else
                cursor.insertBlock(format);
            reuseBlock = false;
        };
        for (const ChangelogFeed::Section& section : entry.sections) {
            startBlock(labelBlock);
            insertLabel(cursor, section.name, labelFormat, sectionColor(section.type, palette), 0.16);
            for (const QString& item : section.items) {
                startBlock(itemBlock);
                insertItem(cursor, item, itemFormat, palette);
            }
        }
        startBlock(ruleBlock);
        cursor.insertBlock(QTextBlockFormat());
    }
    cursor.endEditBlock();
}

} // namespace tamber

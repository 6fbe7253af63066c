// LargeTextBlocksTest.cpp - a large text in few blocks: the document's blocks and the copy back.
#include "viewer/text/LargeTextBlocks.hpp"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace postlark {
namespace {

// Puts the anchor at `from` and the cursor at `to`, then asks the blocks for the part of
// `original` that this document selection stands for.
QString selected(const LargeTextBlocks& blocks, const QString& original, QTextDocument& document, int from,
                 int to) {
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return blocks.selectedOriginal(original, cursor);
}

// Every row is inserted into a real QTextDocument. The test checks the block layout the document
// ends up with, and that whole and partial selections copy back the exact original text.
TEST(LargeTextBlocks, DocumentHasTheCountedBlocksAndEverySelectionCopiesTheOriginal) {
    const qsizetype limit = LargeTextBlocks::limit;
    const QString emoji = QString::fromUtf8("😀");
    struct Row {
        const char* name;
        QString original;
    };
    // The rows sit on the edges of the splitting. They include CR LF lines and LF lines, one line
    // longer than twice the limit, a surrogate pair and a CR LF placed right where the limit
    // falls, and mixed breaks. The mixed breaks include the characters 0xfdd0 and 0xfdd1 and
    // repeated break characters at the end.
    const Row rows[] = {
        {"CR LF lines",
         QStringLiteral("Received: from relay.example.com by mx.example.com\r\n").repeated(600)},
        {"LF lines, ending in a break", QStringLiteral("line of text\n").repeated(1500)},
        {"one line over twice the limit", QString(limit * 2 + 7, u'x')},
        {"a surrogate pair across the limit",
         QString(limit - 1, u'a') + emoji.repeated(3) + QString(limit, u'b')},
        {"every break Qt knows", QStringLiteral("a\rb\nc\r\nd") + QChar(QChar::ParagraphSeparator) +
                                     QStringLiteral("e") + QChar(0xfdd0) + QStringLiteral("f") +
                                     QChar(0xfdd1) + QChar(QChar::LineSeparator) + QString(limit, u'g') +
                                     QStringLiteral("\r\r\n\n")},
        {"a CR LF where the limit falls",
         QString(limit - 1, u'c') + QStringLiteral("\r\n") + QString(limit, u'd')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // `starts` holds one offset into the original for each block of `text`.
        const LargeTextBlocks blocks = LargeTextBlocks::of(row.original);
        QTextDocument document;
        QTextCursor(&document).insertText(blocks.text);
        // Qt splits inserted text into blocks on its own break characters, so this counts the
        // blocks the document actually made against the ones LargeTextBlocks expected.
        ASSERT_EQ(std::size_t(document.blockCount()), blocks.starts.size());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            // A block may run one character past the limit, but no further.
            EXPECT_LE(text.size(), limit + 1);
            if (!text.isEmpty() && block.next().isValid()) {
                // No block except the last may end on the first half of a surrogate pair, so a
                // pair is never split across blocks.
                EXPECT_FALSE(text.back().isHighSurrogate());
            }
        }
        // characterCount includes the document's closing paragraph separator, so one less is the
        // last position a cursor can select to.
        const int end = document.characterCount() - 1;
        // Selecting from 0 to the end must give the original back unchanged, break characters
        // included.
        EXPECT_EQ(selected(blocks, row.original, document, 0, end), row.original);
        // From each block's start, and to each block's end: the original from or up to there.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // blockNumber indexes `starts`, which gives the block's offset in the original. A
            // selection from the block's start to the end must therefore equal the original from
            // that offset.
            const qsizetype start = blocks.starts[std::size_t(block.blockNumber())];
            EXPECT_EQ(selected(blocks, row.original, document, block.position(), end),
                      row.original.mid(start));
            // position() + length() - 1 is the last position before the block's separator. The
            // copy up to there must be a prefix of the original; the break itself may be left out.
            const QString upTo =
                selected(blocks, row.original, document, 0, block.position() + block.length() - 1);
            EXPECT_TRUE(row.original.startsWith(upTo));
        }
    }
}

TEST(LargeTextBlocks, LinesShareBlocksAndABreakInsideOneIsShownAsALineBreak) {
    // 2,000 lines of 12 characters each, 24,000 characters in all.
    const QString original = QStringLiteral("0123456789\r\n").repeated(2000);
    const LargeTextBlocks blocks = LargeTextBlocks::of(original);
    // If every line were its own block there would be 2,000 blocks. Fewer than 10 shows that lines
    // are packed together.
    EXPECT_LT(blocks.starts.size(), 10u) << "24,000 characters in blocks of about 4,096";
    QTextDocument document;
    QTextCursor(&document).insertText(blocks.text);
    // Inside a block, the CR LF after "0123456789" is shown as a single line separator at position
    // 10, and the next line starts at 11. Selecting positions 8 to 13 therefore takes "89", the
    // separator and "01", and the separator copies back as "\r\n".
    EXPECT_TRUE(document.firstBlock().text().startsWith(
        QStringLiteral("0123456789") + QChar(QChar::LineSeparator) + QStringLiteral("0123")));
    // Within a block a separator stands for the CR LF it replaced.
    EXPECT_EQ(selected(blocks, original, document, 8, 13), QStringLiteral("89\r\n01"));
}

} // namespace
} // namespace postlark

// LargeTextBlocks.cpp - a large plain text gathered into few document blocks, and mapped back on copy.
#include "viewer/text/LargeTextBlocks.hpp"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace postlark {

namespace {

// These are the two code points that breaksBlock treats as block ends along with LF, CR and
// U+2029.
constexpr char16_t beginningOfFrame = 0xfdd0;
constexpr char16_t endOfFrame = 0xfdd1;

/// Whether QTextCursor::insertText starts a new block at `c`.
bool breaksBlock(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator || u == beginningOfFrame ||
           u == endOfFrame;
}

/// Characters of the original one document character stands for at `at`.
qsizetype unitLength(const QString& original, qsizetype at) {
    // A CR directly followed by LF is consumed as one unit, so the pair becomes a single document
    // character.
    return original.at(at) == u'\r' && at + 1 < original.size() && original.at(at + 1) == u'\n' ? 2 : 1;
}

} // namespace

LargeTextBlocks LargeTextBlocks::of(const QString& original) {
    LargeTextBlocks blocks;
    const qsizetype size = original.size();
    blocks.text.reserve(size + size / target + 1);
    blocks.starts.push_back(0);
    qsizetype inBlock = 0;
    // `inBlock` counts the document characters of the current block, line separators included.
    for (qsizetype at = 0; at < size;) {
        const QChar c = original.at(at);
        if (breaksBlock(c)) {
            const qsizetype length = unitLength(original, at);
            at += length;
            // A break ends the block only once the block holds `target` characters, and the next
            // block starts past the whole break unit. With 100-character lines and LF, the 41st LF
            // sees 4140 and ends the block, and the next block starts at original offset 4141.
            if (inBlock >= target) {
                blocks.text.append(u'\n');
                blocks.starts.push_back(at);
                inBlock = 0;
            } else {
                blocks.text.append(QChar::LineSeparator);
                ++inBlock;
            }
            continue;
        }
        // Without a late enough break, the block is cut before the character that would pass
        // `limit`, one character later after a low surrogate. This added LF stands for no original
        // character, so the next start is `at` itself.
        if (inBlock >= limit && !c.isLowSurrogate()) {
            blocks.text.append(u'\n');
            blocks.starts.push_back(at);
            inBlock = 0;
        }
        blocks.text.append(c);
        ++inBlock;
        ++at;
    }
    return blocks;
}

qsizetype LargeTextBlocks::originalPosition(const QString& original, const QTextCursor& cursor,
                                            int position) const {
    const QTextBlock block = cursor.document()->findBlock(position);
    // An invalid block gives -1, which is clamped to the first block; a block past `starts` maps
    // to the text's end.
    const auto number = std::size_t(std::max(0, block.blockNumber()));
    if (number >= starts.size())
        return original.size();
    qsizetype at = starts[number];
    // The offset is walked, not added, because a CR LF inside the block is one document character
    // but two original ones. For "ab\r\ncd" in one block, document position 4 maps to original 5.
    for (int step = block.position(); step < position && at < original.size(); ++step)
        at += unitLength(original, at);
    return std::min(at, original.size());
}

QString LargeTextBlocks::selectedOriginal(const QString& original, const QTextCursor& cursor) const {
    const qsizetype from = originalPosition(original, cursor, cursor.selectionStart());
    const qsizetype to = originalPosition(original, cursor, cursor.selectionEnd());
    // An empty selection maps both ends to the same offset and gives an empty string.
    return original.mid(from, std::max<qsizetype>(0, to - from));
}

} // namespace postlark

// RawTextViewTest.cpp - the text pane's measured height, text identity, copy and large texts.
#include "viewer/text/RawTextView.hpp"

#include "support/GlyphAdvances.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace postlark {
namespace {

/// A pane whose laid-out text height the test chooses.
class MeasuredPane : public RawTextView {
public:
    // When set, this replaces the height RawTextView measures, so a test can feed exact values.
    std::optional<qreal> used;

    // Falls back to the real measurement when `used` is empty.
    qreal laidOutTextHeight() const override { return used ? *used : RawTextView::laidOutTextHeight(); }
    // Exposes the protected QTextEdit hook that builds the clipboard data. The caller owns the
    // returned object.
    QMimeData* copySelection() const { return createMimeDataFromSelection(); }
};

// Five rounds of event processing, so work the pane has queued for the event loop, such as
// measuring, can run.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Every identity shares one key and differs only by its text. Calls with the same text therefore
// count as the same text for update.
RawTextView::Identity id(const QString& text) {
    return RawTextView::identity(QStringLiteral("m1/text"), text);
}

// The rows show that the bound height is the used height plus 32, with a minimum of 120. For
// example, 200 gives 232, and 50 gives 82, which becomes 120. The value is written only when it
// differs from the current bound by more than one pixel: 201 gives 233, one away from 232, and is
// not written; 201.5 gives 233.5, which is.
TEST(RawTextView, MeasuredHeightIsWrittenOnlyWhenItMovesMoreThanOnePixel) {
    struct Row {
        const char* name;
        qreal bound;
        qreal used;
        qreal expected;
        bool written;
    };
    const Row rows[] = {
        {"empty text takes the minimum", 0, 0, 120, true},
        {"short text takes the minimum", 0, 50, 120, true},
        {"200 used gives 232", 0, 200, 232, true},
        {"233.0 against 232 is not written", 232, 201, 232, false},
        {"233.5 against 232 is written", 232, 201.5, 233.5, true},
        {"a shrink is written too", 400, 200, 232, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeasuredPane pane;
        pane.resize(400, 100);
        // Sets the starting bound before the update, so each row can measure the distance from it.
        pane.setBoundHeight(row.bound);
        pane.used = row.used;
        int writes = 0;
        // Counts boundHeightChanged emissions, to tell whether the value was written.
        QObject::connect(&pane, &RawTextView::boundHeightChanged, [&] { ++writes; });
        pane.update(id(QStringLiteral("x")), QStringLiteral("x"), false);
        settle();
        EXPECT_DOUBLE_EQ(pane.boundHeight(), row.expected);
        EXPECT_EQ(writes > 0, row.written);
        // The widget's own height is the bound height rounded up, and never below 120.
        EXPECT_EQ(pane.height(), int(std::ceil(std::max<qreal>(120, pane.boundHeight()))));
    }
}

TEST(RawTextView, EmptyRealTextMeasuresTheMinimumAndLongTextGrows) {
    RawTextView pane;
    pane.resize(300, 120);
    // An empty text with a real identity still measures the minimum of 120.
    pane.update(id({}), {}, false);
    settle();
    EXPECT_DOUBLE_EQ(pane.boundHeight(), 120);
    const QString lines = QStringLiteral("line\n").repeated(40);
    pane.update(id(lines), lines, false);
    settle();
    EXPECT_GT(pane.boundHeight(), 232);
}

// The same identity keeps the user's selection even when the font flag changes. A new identity
// clears it.
TEST(RawTextView, SameTextKeepsTheSelectionAndFontFollowsTheFlag) {
    RawTextView pane;
    const QString text = QStringLiteral("hello world");
    pane.update(id(text), text, false);
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.update(id(text), text, true);
    EXPECT_EQ(pane.textCursor().selectedText(), QStringLiteral("hello"));
    // With the flag set, the font's glyphs must line up, as checked by glyphsLineUp.
    EXPECT_TRUE(testing::glyphsLineUp(pane.font()));
    pane.update(id(text), text, false);
    // With the flag clear, the font is 16 pixels.
    EXPECT_EQ(pane.font().pixelSize(), 16);

    const QString other = QStringLiteral("other text");
    pane.update(id(other), other, false);
    EXPECT_FALSE(pane.textCursor().hasSelection());
}

// A line of twice the display limit plus 100 characters is split into three display blocks, which
// with "start" and "end" makes five. wholeText and the copy still give the text exactly as it was
// given.
TEST(RawTextView, LongLinesAreSplitForDisplayAndCopiedWhole) {
    MeasuredPane pane;
    const QString line = QString(RawTextView::displayLineLimit * 2 + 100, u'a');
    const QString text = QStringLiteral("start\n") + line + QStringLiteral("\nend");
    pane.update(id(text), text, true);
    EXPECT_EQ(pane.document()->blockCount(), 5);
    EXPECT_EQ(pane.wholeText(), text);
    pane.selectAll();
    std::unique_ptr<QMimeData> copied(pane.copySelection());
    EXPECT_EQ(copied->text(), text);

    // A selection from inside the split line to the next line: no break added at the split.
    QTextCursor cursor = pane.textCursor();
    // "start\n" is 6 characters, so the first part of the long line ends at 6 + limit. The second
    // part starts one position later, after the block separator. This selection takes the last two
    // characters of one part and the first two of the next.
    cursor.setPosition(6 + int(RawTextView::displayLineLimit) - 2);
    cursor.setPosition(6 + int(RawTextView::displayLineLimit) + 1 + 2, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    copied.reset(pane.copySelection());
    // The result is four 'a's with no line break, so the display split is not copied as a break.
    EXPECT_EQ(copied->text(), QStringLiteral("aaaa"));
}

TEST(RawTextView, SurrogatePairsAreNeverCutBySplitting) {
    RawTextView pane;
    // limit - 1 'a' characters followed by two emoji, each a surrogate pair, so a cut exactly at
    // the limit would fall inside the first pair.
    QString text(RawTextView::displayLineLimit - 1, u'a');
    text += QString::fromUtf8("😀😀");
    pane.update(id(text), text, true);
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        const QString part = block.text();
        ASSERT_FALSE(part.isEmpty());
        EXPECT_FALSE(part.back().isHighSurrogate());
        // Each block must start and end on whole characters. A block starting with a second half
        // would mean a pair was split.
        EXPECT_FALSE(part.front().isLowSurrogate());
    }
}

TEST(RawTextView, LargeTextIsBuiltOffTheWindowThreadAtTheColumnHeightAndANewerTextWins) {
    RawTextView pane;
    pane.setViewportHeight(500);
    // 17 characters repeated selfSizeLimit / 8 times is a little over twice selfSizeLimit, so this
    // text takes the large-text path.
    const QString big = QStringLiteral("0123456789abcdef\n").repeated(RawTextView::selfSizeLimit / 8);
    pane.update(id(QStringLiteral("old")), QStringLiteral("old"), true);
    pane.update(id(big), big, true);
    // A large text does not size the pane to its content. The pane takes the viewport height of
    // 500 and shows an empty document while it loads.
    EXPECT_FALSE(pane.isSelfSizing());
    EXPECT_TRUE(pane.isLoading());
    EXPECT_EQ(pane.height(), 500);
    EXPECT_TRUE(pane.document()->isEmpty()) << "nothing shows until the document is handed over";

    const QString small = QStringLiteral("small");
    // A smaller text given while the large one is still building takes over right away.
    pane.update(id(small), small, false);
    settle();
    EXPECT_FALSE(pane.isLoading());
    EXPECT_EQ(pane.toPlainText(), small);
    // The large text's document, built meanwhile, is dropped when it arrives.
    QDeadlineTimer watch(1500);
    while (!watch.hasExpired() && pane.toPlainText() == small)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(pane.toPlainText(), small);

    // Asks for the large text again and waits up to 20 s for it to arrive.
    pane.update(id(big), big, true);
    QDeadlineTimer deadline(20000);
    while (pane.isLoading() && !deadline.hasExpired())
        QApplication::processEvents();
    EXPECT_FALSE(pane.isLoading());
    // The document holds every character plus its closing paragraph separator.
    EXPECT_EQ(pane.document()->characterCount(), big.size() + 1);
}

// Once a large document has been shown, replacing it installs a new document at once. The new
// document keeps the old margin and has undo disabled, and the old document is destroyed away from
// the window's thread.
TEST(RawTextView, LargeDocumentIsHandedOffWhenReplacedAndTheNewTextShowsAtOnce) {
    RawTextView pane;
    pane.setViewportHeight(500);
    const QString big = QStringLiteral("0123456789abcdef\n").repeated(RawTextView::selfSizeLimit / 8);
    pane.update(id(big), big, true);
    QDeadlineTimer loaded(20000);
    while (pane.isLoading() && !loaded.hasExpired())
        QApplication::processEvents();
    ASSERT_FALSE(pane.isLoading());
    // The pool thread destroys it: only its address and margin are read here, and whether it is gone.
    QPointer<QTextDocument> large = pane.document();
    // The raw address is only compared, never dereferenced, because the old document may be
    // destroyed by then.
    const QTextDocument* const largeAddress = pane.document();
    const qreal largeMargin = pane.document()->documentMargin();

    const QString small = QStringLiteral("small");
    pane.update(id(small), small, false);
    EXPECT_EQ(pane.toPlainText(), small) << "shown in the same step";
    EXPECT_NE(pane.document(), largeAddress);
    EXPECT_EQ(pane.document()->documentMargin(), largeMargin);
    EXPECT_FALSE(pane.document()->isUndoRedoEnabled());
    QDeadlineTimer gone(20000);
    // The QPointer becomes null once the old document is deleted, wherever that happens.
    while (!large.isNull() && !gone.hasExpired())
        QApplication::processEvents();
    EXPECT_TRUE(large.isNull()) << "the old document is destroyed, off the window's thread";

    // Starts a large build, then replaces it before it finishes.
    pane.update(id(big), big, true);
    QApplication::processEvents();
    pane.update(id(small), small, false);
    EXPECT_EQ(pane.toPlainText(), small) << "a large text still being built is replaced too";
}

// prepare builds the document ahead of time. Handing it to update shows it without a loading
// phase.
TEST(RawTextView, LargeTextPreparedElsewhereShowsAtOnceAndCopiesAsGiven) {
    MeasuredPane pane;
    pane.setViewportHeight(500);
    // CR LF lines, followed by a line of twice the display limit, so both packing and splitting
    // take part.
    const QString big =
        QStringLiteral("Received: from a by b\r\n").repeated(RawTextView::selfSizeLimit / 16) +
        QString(RawTextView::displayLineLimit * 2, u'x');
    RawTextView::Prepared prepared = RawTextView::prepare(QStringLiteral("m1/raw"), big);
    ASSERT_TRUE(prepared.document);
    pane.update(std::move(prepared), true);
    EXPECT_FALSE(pane.isLoading());
    // The prepared document has a margin of 8.
    EXPECT_EQ(pane.document()->documentMargin(), 8);
    EXPECT_LT(pane.document()->blockCount(), 200) << "lines share blocks";
    pane.selectAll();
    std::unique_ptr<QMimeData> copied(pane.copySelection());
    // Select-all copies the CR LF line ends and the split long line exactly as given.
    EXPECT_EQ(copied->text(), big) << "line ends and the cut long line as given";
}

} // namespace
} // namespace postlark

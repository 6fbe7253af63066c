// ClampedTextTest.cpp - text wrapped into a few lines, the last one cut with an ellipsis.
#include "widgets/ClampedText.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace postlark {
namespace {

// One row of the table: a text, the most lines it may take, the lines expected back and whether
// the last one should end in an ellipsis.
struct ClampCase {
    const char* name;
    QString text;
    int maxLines;
    QStringList lines;
    // True only when the text did not fit in maxLines and the last kept line was cut and given the
    // ellipsis.
    bool elided;
};

// Google Test finds this overload by lookup in the same namespace and uses it to name a parameter
// in failure output; the name alone keeps that output short.
void PrintTo(const ClampCase& row, std::ostream* out) {
    *out << row.name;
}

class ClampedTextCases : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampedTextCases, KeepsAtMostTheLinesAndMarksTheCut) {
    const ClampCase& row = GetParam();
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    // Room for "word word" and a little more, never for three words.
    const QFontMetricsF metrics(font);
    // The wrapped lines keep the breaking space at their end: the WrapsAtWords row expects "word
    // word " and then "word".
    const qreal width =
        metrics.horizontalAdvance(QStringLiteral("word word")) + metrics.horizontalAdvance(QChar('w'));
    const ClampedText text(row.text, font, width, row.maxLines);
    EXPECT_EQ(text.lines(), row.lines);
    EXPECT_EQ(text.isElided(), row.elided);
    // lineCount agrees with the stored lines, so an empty text counts as one empty line, not zero.
    EXPECT_EQ(text.lineCount(), row.lines.size());
    // Holds for every row, the cut one included, so the ellipsis never pushes a line past the
    // width.
    EXPECT_LE(text.naturalWidth(), width);
}

// U+2026, the single-character horizontal ellipsis that a cut last line ends with.
const QString ellipsis(QChar(0x2026));

// Empty text gives one empty line, not none; "\r\n" counts as one break, since "b" is not followed
// by an empty line; four lines at a limit of three keep "c" and append the ellipsis although "c"
// fits, because more text follows.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClampedTextCases,
    ::testing::Values(ClampCase{"Empty", QString(), 2, {QString()}, false},
                      ClampCase{"OneLine", QStringLiteral("word"), 2, {QStringLiteral("word")}, false},
                      ClampCase{"WrapsAtWords",
                                QStringLiteral("word word word"),
                                2,
                                {QStringLiteral("word word "), QStringLiteral("word")},
                                false},
                      ClampCase{"LineFeedsBreak",
                                QStringLiteral("a\nb\r\nc"),
                                3,
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                false},
                      ClampCase{"CutAfterABreakGetsTheEllipsis",
                                QStringLiteral("a\nb\nc\nd"),
                                3,
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") + ellipsis},
                                true}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// Six words in a width of "word word w" with two lines: the second line would hold more than fits,
// so its tail gives way to the ellipsis, which leaves "word wor" and the mark.
TEST(ClampedText, RunningTextCutInTheLastLineEndsInTheEllipsisWithinTheWidth) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    const qreal width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("word word w"));
    const ClampedText text(QStringLiteral("word word word word word word"), font, width, 2);
    ASSERT_EQ(text.lineCount(), 2);
    EXPECT_TRUE(text.isElided());
    EXPECT_TRUE(text.lines().last().startsWith(QStringLiteral("word wor")));
    EXPECT_TRUE(text.lines().last().endsWith(QChar(0x2026)));
    // Measures the last line with its ellipsis, so the mark counts against the width too.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(text.lines().last()), width);
}

TEST(ClampedText, VeryLongTextIsCutWithoutLayingOutTheRest) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    // Five million characters with no space and 3 lines: a word wider than the width is broken
    // between characters, and the third line ends in the ellipsis.
    const ClampedText text(QString(5'000'000, QChar('x')), font, 200, 3);
    EXPECT_EQ(text.lineCount(), 3);
    EXPECT_TRUE(text.isElided());
    EXPECT_TRUE(text.lines().last().endsWith(QChar(0x2026)));
}

} // namespace
} // namespace postlark

// PlainTextTest.cpp - outside text shows literally in labels, tooltips, actions, buttons and boxes.
#include "widgets/PlainText.hpp"

#include "support/ReadingOrder.hpp"
#include "text/OutsideText.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

namespace postlark {
namespace {

// One row: the outside text, and what an action or button should hold for it once mnemonics are
// escaped and breaks flattened.
struct PlainTextRow {
    const char* name;
    QString text;
    QString actionText;
};

void PrintTo(const PlainTextRow& row, std::ostream* out) {
    *out << row.name;
}

class PlainTextTest : public ::testing::TestWithParam<PlainTextRow> {};

/// What a rich-text reader would make of `html`: the text the user sees.
QString shownText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST_P(PlainTextTest, ShowsTheTextLiterally) {
    const PlainTextRow& row = GetParam();

    QLabel label;
    // The label starts out as rich text, so setLabelText must switch the format to plain rather
    // than keep what it finds.
    label.setText(QStringLiteral("<b>before</b>"));
    PlainText::setLabelText(&label, row.text);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The label keeps line breaks but turns tabs into spaces; the LineBreaks row keeps its "\r\n".
    EXPECT_EQ(label.text(), QString(row.text).replace(u'\t', u' ')) << "a label keeps line breaks only";

    // The tooltip is built as rich text, so Qt does not guess its format; after the HTML is read
    // back, markup and ampersands show as typed. simplified() is needed because HTML collapses
    // runs of whitespace.
    const QString tip = PlainText::toolTip(row.text);
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_EQ(shownText(tip).simplified(), row.text.simplified());

    QMenu menu;
    QAction* action = menu.addAction(QString());
    // Action text doubles each "&" so it is not read as a mnemonic mark, and breaks and tabs
    // become spaces.
    PlainText::setActionText(action, row.text);
    EXPECT_EQ(action->text(), row.actionText);
    EXPECT_EQ(action->iconText(), QString(row.actionText).replace(QStringLiteral("&&"), QStringLiteral("&")))
        << "the text without mnemonic marks is the original with blanks for breaks";

    QPushButton button;
    PlainText::setButtonText(&button, row.text);
    EXPECT_EQ(button.text(), row.actionText);
    // A lone "&" in the text must not turn into an Alt shortcut on the button.
    EXPECT_TRUE(button.shortcut().isEmpty()) << "no mnemonic from mail text";
}

// "%2" in the Markup row survives untouched; in LineBreaks, CR and LF each become one space,
// giving "a  b" with the length unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlainTextTest,
    ::testing::Values(PlainTextRow{"Markup", QStringLiteral("<i>x</i> & %2"),
                                   QStringLiteral("<i>x</i> && %2")},
                      PlainTextRow{"Ampersand", QStringLiteral("a&b"), QStringLiteral("a&&b")},
                      PlainTextRow{"Tab", QStringLiteral("t\tu"), QStringLiteral("t u")},
                      PlainTextRow{"LineBreaks", QStringLiteral("a\r\nb"), QStringLiteral("a  b")}),
    [](const auto& info) { return std::string(info.param.name); });

/// One character from outside between "a" and "b", and what a one-line slot and a slot of
/// several lines show in its place.
struct OutsideCharacterRow {
    const char* name;
    char32_t character;
    char32_t oneLine;
    char32_t lines;
};

void PrintTo(const OutsideCharacterRow& row, std::ostream* out) {
    *out << row.name;
}

// fromUcs4 takes a whole code point, so a character above U+FFFF, such as the emoji row, becomes a
// surrogate pair between "a" and "b".
QString between(char32_t c) {
    return QStringLiteral("a") + QString::fromUcs4(&c, 1) + QStringLiteral("b");
}

class OutsideCharacterTest : public ::testing::TestWithParam<OutsideCharacterRow> {};

TEST_P(OutsideCharacterTest, ShowsAsTheTableSays) {
    const OutsideCharacterRow& row = GetParam();
    const QString text = between(row.character);
    EXPECT_EQ(PlainText::singleLine(text), between(row.oneLine));
    EXPECT_EQ(PlainText::multiLine(text), between(row.lines));
    // Across the table, each replacement takes as many UTF-16 units as the character it replaces,
    // so offsets into the original still point at the same characters.
    EXPECT_EQ(PlainText::singleLine(text).size(), text.size()) << "positions stay where they were";
    // The same rule over UTF-8, as the notifications use it.
    const std::string utf8 = text.toStdString();
    EXPECT_EQ(OutsideText::shown(utf8), between(row.oneLine).toStdString());
    EXPECT_EQ(OutsideText::shown(utf8, OutsideText::LineBreaks::kept), between(row.lines).toStdString());
    // A menu item shows the one-line form.
    QMenu menu;
    QAction* action = menu.addAction(QString());
    PlainText::setActionText(action, text);
    // None of these rows has an "&", so the action text is exactly the one-line form with nothing
    // doubled.
    EXPECT_EQ(action->text(), between(row.oneLine));
}

constexpr char32_t space = U' ';
constexpr char32_t mark = OutsideText::directionMark;

// C0 controls, DEL and C1 controls become a space in both forms; line feed, carriage return and
// the line and paragraph separators survive only where several lines are allowed; every
// bidirectional embedding, override, isolate and mark becomes the direction mark in both forms;
// other spaces, joiners, letters of either direction, emoji and U+FFFD pass through.
INSTANTIATE_TEST_SUITE_P(
    Characters, OutsideCharacterTest,
    ::testing::Values(OutsideCharacterRow{"Nul", 0x0000, space, space},
                      OutsideCharacterRow{"Tab", 0x0009, space, space},
                      OutsideCharacterRow{"LineFeed", 0x000A, space, 0x000A},
                      OutsideCharacterRow{"CarriageReturn", 0x000D, space, 0x000D},
                      OutsideCharacterRow{"VerticalTab", 0x000B, space, space},
                      OutsideCharacterRow{"FormFeed", 0x000C, space, space},
                      OutsideCharacterRow{"Escape", 0x001B, space, space},
                      OutsideCharacterRow{"UnitSeparator", 0x001F, space, space},
                      OutsideCharacterRow{"Delete", 0x007F, space, space},
                      OutsideCharacterRow{"FirstC1", 0x0080, space, space},
                      OutsideCharacterRow{"NextLine", 0x0085, space, space},
                      OutsideCharacterRow{"LastC1", 0x009F, space, space},
                      OutsideCharacterRow{"LineSeparator", 0x2028, space, 0x2028},
                      OutsideCharacterRow{"ParagraphSeparator", 0x2029, space, 0x2029},
                      OutsideCharacterRow{"LeftToRightEmbedding", 0x202A, mark, mark},
                      OutsideCharacterRow{"RightToLeftEmbedding", 0x202B, mark, mark},
                      OutsideCharacterRow{"PopDirectionalFormatting", 0x202C, mark, mark},
                      OutsideCharacterRow{"LeftToRightOverride", 0x202D, mark, mark},
                      OutsideCharacterRow{"RightToLeftOverride", 0x202E, mark, mark},
                      OutsideCharacterRow{"LeftToRightIsolate", 0x2066, mark, mark},
                      OutsideCharacterRow{"RightToLeftIsolate", 0x2067, mark, mark},
                      OutsideCharacterRow{"FirstStrongIsolate", 0x2068, mark, mark},
                      OutsideCharacterRow{"PopDirectionalIsolate", 0x2069, mark, mark},
                      OutsideCharacterRow{"LeftToRightMark", 0x200E, mark, mark},
                      OutsideCharacterRow{"RightToLeftMark", 0x200F, mark, mark},
                      OutsideCharacterRow{"ArabicLetterMark", 0x061C, mark, mark},
                      // What a person reads stays: spaces of other kinds, joiners, letters of any direction.
                      OutsideCharacterRow{"NoBreakSpace", 0x00A0, 0x00A0, 0x00A0},
                      OutsideCharacterRow{"ZeroWidthJoiner", 0x200D, 0x200D, 0x200D},
                      OutsideCharacterRow{"HebrewLetter", 0x05D0, 0x05D0, 0x05D0},
                      OutsideCharacterRow{"Emoji", 0x1F600, 0x1F600, 0x1F600},
                      OutsideCharacterRow{"ReplacementCharacter", 0xFFFD, 0xFFFD, 0xFFFD}),
    [](const auto& info) { return std::string(info.param.name); });

// A QString holds the NUL in the middle, so the text after it must still show, with the NUL as a
// blank.
TEST(OutsideTextTest, ANulNeverCutsTheText) {
    const QString name = QStringLiteral("ctl") + QChar(0) + QStringLiteral("report.pdf");
    EXPECT_EQ(PlainText::singleLine(name), QStringLiteral("ctl report.pdf"));
    // The explicit length of 14 keeps the embedded NUL from ending the std::string at "ctl".
    EXPECT_EQ(OutsideText::shown(std::string("ctl\0report.pdf", 14)), "ctl report.pdf");
    QLabel label;
    PlainText::setLabelText(&label, name);
    EXPECT_EQ(label.text(), QStringLiteral("ctl report.pdf"));
}

// The stray byte and the override each become one replacement character, and the text on either
// side is kept.
TEST(OutsideTextTest, IllFormedUTF8ShowsAsReplacementCharacters) {
    // A stray byte, then an override in UTF-8.
    EXPECT_EQ(OutsideText::shown("a\xFF\xE2\x80\xAE"
                                 "b"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

/// A text with a direction control inside, and a part after it that must read as written.
struct OverrideRow {
    const char* name;
    QString text;
    QString following;
};

void PrintTo(const OverrideRow& row, std::ostream* out) {
    *out << row.name;
}

class OverrideTest : public ::testing::TestWithParam<OverrideRow> {};

// The ASSERT first proves the raw text really draws out of reading order, so each row exercises
// reordering; both cleaned forms must then draw the following part in order.
TEST_P(OverrideTest, NeverReordersWhatFollowsIt) {
    const OverrideRow& row = GetParam();
    ASSERT_FALSE(testing::drawnInReadingOrder(row.text, row.following)) << "the case shows the fault";
    EXPECT_TRUE(testing::drawnInReadingOrder(PlainText::singleLine(row.text), row.following));
    EXPECT_TRUE(testing::drawnInReadingOrder(PlainText::multiLine(row.text), row.following));
}

// PopIsolateThenOverride puts a pop-isolate before the override, so an isolate left open by
// surrounding text cannot be closed early to let the override act.
INSTANTIATE_TEST_SUITE_P(
    Texts, OverrideTest,
    ::testing::Values(
        OverrideRow{"FileNameSpoof", QStringLiteral("Invoice \u202Efdp.exe"), QStringLiteral("fdp.exe")},
        OverrideRow{"DisplayNameIntoAddress", QStringLiteral("Evil \u202EBank <attacker@evil.example>"),
                    QStringLiteral("attacker@evil.example")},
        // An embedding swaps the name's last word and the address.
        OverrideRow{"EmbeddingAroundAddress", QStringLiteral("Bank \u202Bxyz <attacker@evil.example>"),
                    QStringLiteral("xyz <attacker@evil.example>")},
        // A stray isolate end closing a caller's isolate early cannot help an override either.
        OverrideRow{"PopIsolateThenOverride", QStringLiteral("a\u2069\u202Ebc <x@y.example>"),
                    QStringLiteral("x@y.example")}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value is put in at once: "%2" inside the first value stays literal instead of being filled
// by the second value, as chained QString::arg calls would do.
TEST(PlainTextFormatTest, SubstitutesEveryValueInOnePass) {
    const QString pattern = QStringLiteral("Delete '%1' Inbox (%2 messages)");
    EXPECT_EQ(PlainText::format(pattern, QStringLiteral("<i>x</i> & %2"), QString::number(7)),
              QStringLiteral("Delete '<i>x</i> & %2' Inbox (7 messages)"));
    // A value made of "%1%2" is likewise kept as written, not expanded again.
    EXPECT_EQ(PlainText::format(QStringLiteral("Remove tag %1"), QStringLiteral("%1%2")),
              QStringLiteral("Remove tag %1%2"));
}

TEST(PlainTextFormatTest, ValuesComeInAsOneLine) {
    // Values go through the one-line rule first: the line feed becomes a blank and the override
    // U+FFFD.
    EXPECT_EQ(PlainText::format(QStringLiteral("Show Messages Tagged %1"), QStringLiteral("a\nb\u202Ec")),
              QStringLiteral("Show Messages Tagged a b\uFFFDc"));
}

TEST(PlainTextFormatTest, MessageBoxShowsBothTextsPlain) {
    QMessageBox box;
    // Both the main text and the informative text must come out plain, whatever markup they carry.
    PlainText::setMessageBoxText(&box, QStringLiteral("<i>x</i> & %2"), QStringLiteral("<b>why</b>"));
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    // QMessageBox keeps the informative text in a child label with this object name; the ASSERT
    // stops the test if no such label exists.
    const auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>why</b>"));
}

} // namespace
} // namespace postlark

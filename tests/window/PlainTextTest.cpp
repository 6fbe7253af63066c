// PlainTextTest.cpp - outside text shows literally in labels, tooltips, actions, buttons and boxes.
#include "window/PlainText.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

namespace postlark {
namespace {

// A row holds the input text and the expected action and button text: ampersands doubled so none
// becomes a mnemonic, with tabs and line breaks turned into blanks.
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
    // The label starts with rich text, so the test checks that setLabelText switches the format to
    // plain and does not only replace the text.
    label.setText(QStringLiteral("<b>before</b>"));
    PlainText::setLabelText(&label, row.text);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), row.text);

    const QString tip = PlainText::toolTip(row.text);
    // The tooltip counts as rich text, yet its displayed text, with whitespace collapsed, equals
    // the input, so any markup in the input has been escaped.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_EQ(shownText(tip).simplified(), row.text.simplified());

    QMenu menu;
    QAction* action = menu.addAction(QString());
    PlainText::setActionText(action, row.text);
    EXPECT_EQ(action->text(), row.actionText);
    // The expected icon text is the action text with each "&&" turned back into a single "&".
    EXPECT_EQ(action->iconText(), QString(row.actionText).replace(QStringLiteral("&&"), QStringLiteral("&")))
        << "the text without mnemonic marks is the original with blanks for breaks";

    QPushButton button;
    PlainText::setButtonText(&button, row.text);
    EXPECT_EQ(button.text(), row.actionText);
    EXPECT_TRUE(button.shortcut().isEmpty()) << "no mnemonic from mail text";
}

// "a\r\nb" becomes "a  b": one blank each for the CR and the LF.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlainTextTest,
    ::testing::Values(PlainTextRow{"Markup", QStringLiteral("<i>x</i> & %2"),
                                   QStringLiteral("<i>x</i> && %2")},
                      PlainTextRow{"Ampersand", QStringLiteral("a&b"), QStringLiteral("a&&b")},
                      PlainTextRow{"Tab", QStringLiteral("t\tu"), QStringLiteral("t u")},
                      PlainTextRow{"LineBreaks", QStringLiteral("a\r\nb"), QStringLiteral("a  b")}),
    [](const auto& info) { return std::string(info.param.name); });

// In one pass, the "%2" inside the first value is not replaced by the second value, and in the
// second case the inserted "%1%2" is not substituted again.
TEST(PlainTextFormatTest, SubstitutesEveryValueInOnePass) {
    const QString pattern = QStringLiteral("Delete '%1' Inbox (%2 messages)");
    EXPECT_EQ(PlainText::format(pattern, QStringLiteral("<i>x</i> & %2"), QString::number(7)),
              QStringLiteral("Delete '<i>x</i> & %2' Inbox (7 messages)"));
    EXPECT_EQ(PlainText::format(QStringLiteral("Remove tag %1"), QStringLiteral("%1%2")),
              QStringLiteral("Remove tag %1%2"));
}

TEST(PlainTextFormatTest, MessageBoxShowsBothTextsPlain) {
    QMessageBox box;
    PlainText::setMessageBoxText(&box, QStringLiteral("<i>x</i> & %2"), QStringLiteral("<b>why</b>"));
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    // The informative label is found by the object name Qt gives it inside QMessageBox.
    const auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>why</b>"));
}

} // namespace
} // namespace postlark

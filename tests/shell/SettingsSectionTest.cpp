// SettingsSectionTest.cpp - the label-column width of settings cards and how rows line up in them.
#include "shell/SettingsSection.hpp"
#include "shell/SettingField.hpp"
#include "shell/SettingToggle.hpp"
#include "shell/StyledField.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// One case of settingsColumnWidth: the width available, the measured width of the widest title,
// and the column width expected.
struct ColumnCase {
    double available;
    double measured;
    double column;
    /// The least width of the card's controls; the 200 of a text field's frame unless given.
    double control = 200;
};

// Prints available as A and measured as L in failure output.
void PrintTo(const ColumnCase& row, std::ostream* out) {
    *out << "A=" << row.available << " L=" << row.measured << " control=" << row.control;
}

class SettingsColumnWidth : public ::testing::TestWithParam<ColumnCase> {};

// A wide-title trace: 600 available with a 400 title gives 356, the 600 less the text field's 244,
// while a 140-wide control with a 300 title on 520 leaves room for all 300.
TEST_P(SettingsColumnWidth, Formula) {
    EXPECT_DOUBLE_EQ(settingsColumnWidth(GetParam().available, GetParam().measured, GetParam().control),
                     GetParam().column);
}

// With titles no wider than half, the column stays 200 up to 244 available; from 245 it is what is
// left after the text field's 244 (300 gives 56), up to half the width, so 488 gives 244 and 520
// gives 260.
INSTANTIATE_TEST_SUITE_P(LabelsWithinHalf, SettingsColumnWidth,
                         ::testing::Values(ColumnCase{0, 0, 200}, ColumnCase{200, 0, 200},
                                           ColumnCase{244, 0, 200}, ColumnCase{245, 0, 1},
                                           ColumnCase{300, 0, 56}, ColumnCase{400, 0, 156},
                                           ColumnCase{480, 0, 236}, ColumnCase{488, 0, 244},
                                           ColumnCase{520, 0, 260}, ColumnCase{600, 0, 300}));

// A title wider than half the card widens the column as far as the controls leave room: a text
// field keeps 244 of the card, a switch or a short picker only what it needs.
INSTANTIATE_TEST_SUITE_P(WideLabels, SettingsColumnWidth,
                         ::testing::Values(ColumnCase{520, 260, 260}, ColumnCase{800, 500, 500},
                                           ColumnCase{600, 400, 356}, ColumnCase{100, 90, 200},
                                           ColumnCase{520, 300, 276}, ColumnCase{520, 300, 300, 140},
                                           ColumnCase{520, 360, 360, 40}, ColumnCase{520, 500, 436, 40},
                                           ColumnCase{520, 300, 276, 320}));

// Builds a row whose control is a QLineEdit in a StyledField of the given width; the row has no
// parent until a card or layout takes it.
SettingField* fieldRow(const QString& title, const QString& description, int width) {
    return new SettingField(title, description, new StyledField(width, new QLineEdit));
}

// Two cards on one page: the wide card's three rows must share one column set by that card's own
// rows, while the narrow card's row gets its own width.
TEST(SettingsSection, RowsShareTheColumnOfTheirOwnCard) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wide =
        new SettingsSection(QStringLiteral("server.rack"), QStringLiteral("Wide"), QStringLiteral("d"));
    auto* short1 = fieldRow(QStringLiteral("A"), QStringLiteral("Short."), 220);
    auto* long1 =
        fieldRow(QStringLiteral("A much longer row title that has to wrap in the column"),
                 QStringLiteral("And a description that is longer than half of any card here."), 100);
    auto* toggle = new SettingToggle(QStringLiteral("Switch"), std::nullopt);
    wide->addWidget(short1);
    wide->addWidget(long1);
    wide->addWidget(toggle);
    auto* narrow =
        new SettingsSection(QStringLiteral("network"), QStringLiteral("Narrow"), QStringLiteral("d"));
    auto* other = fieldRow(QStringLiteral("B"), QStringLiteral("Other."), 100);
    narrow->addWidget(other);
    narrow->setFixedWidth(300);
    layout->addWidget(wide);
    // Left-aligned, so the narrow card keeps its fixed 300 at the page's left edge.
    layout->addWidget(narrow, 0, Qt::AlignLeft);
    page.resize(520, 900);
    page.show();
    // Processes pending events so layout and column widths are applied before anything is
    // measured.
    QCoreApplication::processEvents();

    // The long title asks for more than the 276 that the text fields leave, so it wraps there.
    EXPECT_EQ(wide->width(), 520);
    EXPECT_EQ(wide->columnWidth(), 276);
    // Every row, the switch included, uses the card's column, and each control starts at the same
    // x in the card.
    for (SettingField* row : {short1, long1, static_cast<SettingField*>(toggle)}) {
        EXPECT_EQ(row->columnWidth(), 276);
        EXPECT_EQ(row->mapTo(wide, QPoint(row->fieldLeft(), 0)).x(), 20 + 276 + 24);
    }
    // The long title is wider than the column, which is why it wraps.
    EXPECT_GT(long1->measuredLabelWidth(), 276);
    EXPECT_EQ(narrow->width(), 300);
    EXPECT_EQ(other->columnWidth(), 156) << "its 100-wide field needs less than a text field's 200";
    // The wrapped title takes its lines' height: nothing is cut.
    EXPECT_GE(long1->titleLabel()->height(), long1->titleLabel()->heightForWidth(276));
    // A switch built with nullopt has no description label, and its title becomes the switch's
    // accessible name.
    EXPECT_EQ(toggle->descriptionLabel(), nullptr);
    EXPECT_EQ(toggle->toggle()->accessibleName(), QStringLiteral("Switch"));
}

// Two switch rows with long titles on a 520-wide page: the short controls leave room for each
// title on one line, and each control still ends at least 20 pixels inside the card's right edge.
TEST(SettingsSection, TitlesStayOnOneLineBesideSwitchesAndShortPickers) {
    auto* card = new SettingsSection(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Viewer"),
                                     QStringLiteral("d"));
    auto* decode = new SettingToggle(QStringLiteral("Decode quoted-printable in raw view"),
                                     QStringLiteral("Removes soft breaks and hex escape sequences."));
    auto* remind = new SettingToggle(QStringLiteral("Remind me when Postlark isn't in ~/Applications"),
                                     QStringLiteral("Offers to move Postlark."));
    card->addWidget(decode);
    card->addWidget(remind);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    page.resize(520, 600);
    page.show();
    QCoreApplication::processEvents();
    for (SettingField* row : {static_cast<SettingField*>(decode), static_cast<SettingField*>(remind)}) {
        SCOPED_TRACE(row->titleLabel()->text().toStdString());
        const QFontMetrics metrics(row->titleLabel()->font());
        // A practically unlimited width gives the height of a single line, so an equal height
        // means the title did not wrap.
        EXPECT_EQ(row->titleLabel()->height(), row->titleLabel()->heightForWidth(100000)) << "one line";
        EXPECT_GE(row->columnWidth(), metrics.horizontalAdvance(row->titleLabel()->text()));
        EXPECT_LE(row->mapTo(card, QPoint(row->fieldLeft(), 0)).x() + row->controlWidth(),
                  card->width() - 20);
    }
}

// A row outside any SettingsSection keeps SettingField::defaultColumnWidth, which here gives a
// 240-wide title holder, and a negative width is clamped to 0.
TEST(SettingField, OutsideAnyCardUsesTheDefaultAndNeverANegativeWidth) {
    auto* row = fieldRow(QStringLiteral("Loose"), QStringLiteral("Row."), 100);
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->addWidget(row);
    holder.resize(600, 200);
    holder.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->columnWidth(), SettingField::defaultColumnWidth);
    EXPECT_EQ(row->titleLabel()->parentWidget()->width(), 240);
    // Set after showing; the event pass below lets the new width reach the layout.
    row->setColumnWidth(-30);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->columnWidth(), 0);
    EXPECT_EQ(row->titleLabel()->parentWidget()->width(), 0);
}

} // namespace
} // namespace postlark

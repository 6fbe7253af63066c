// ElidedLabelTest.cpp - one-line plain text, cut where asked.
#include "widgets/ElidedLabel.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

TEST(ElidedLabelTest, CutsAtTheChosenSideAndKeepsOneLine) {
    // Markup, a line feed and an ampersand together, so every check also shows the text stays
    // literal and on one line.
    const QString text = QStringLiteral("alpha<b>\nbeta & gamma delta epsilon");
    struct Row {
        Qt::TextElideMode mode;
        bool keepsStart;
        bool keepsEnd;
    };
    // Each row says which end survives: ElideLeft keeps only "silon", ElideRight only "alph",
    // ElideMiddle both.
    for (const Row& row : {Row{Qt::ElideLeft, false, true}, Row{Qt::ElideMiddle, true, true},
                           Row{Qt::ElideRight, true, false}}) {
        SCOPED_TRACE(int(row.mode));
        ElidedLabel label(text);
        label.setElideMode(row.mode);
        // Half the width the label would like forces a cut in every mode.
        label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
        const QString shown = label.displayedText();
        EXPECT_TRUE(label.isElided());
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_EQ(shown.startsWith(QStringLiteral("alph")), row.keepsStart);
        EXPECT_EQ(shown.endsWith(QStringLiteral("silon")), row.keepsEnd);
        EXPECT_FALSE(shown.contains(u'\n'));
        // The accessible name keeps the full original, line feed included, whatever is shown.
        EXPECT_EQ(label.accessibleName(), text);
    }
    ElidedLabel wide(text);
    wide.resize(wide.sizeHint());
    EXPECT_FALSE(wide.isElided());
    // At full width nothing is cut, the line feed shows as one space and the markup and "&" stay
    // as written.
    EXPECT_EQ(wide.displayedText(), QStringLiteral("alpha<b> beta & gamma delta epsilon"));
}

} // namespace
} // namespace postlark

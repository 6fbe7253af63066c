// SecondaryTextTest.cpp - secondary text takes its colour from the window it ends up in.
#include "widgets/SecondaryText.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/WindowPalette.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

namespace postlark {
namespace {

TEST(SecondaryTextTest, FollowsTheWindowItIsPlacedIn) {
    QWidget lightWindow;
    QWidget darkWindow;
    DarkWindowAppearance::applyTo(&darkWindow);
    // apply hands back the widget it was given, so it can wrap the new expression.
    auto* label = SecondaryText::apply(new QLabel(QStringLiteral("secondary")));
    auto* symbol = SecondaryText::apply(new SymbolLabel(QStringLiteral("envelope.open"), 40));

    // The label was styled before it had a window, so its colour is resolved from the window it
    // lands in, not fixed when apply ran.
    label->setParent(&lightWindow);
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              WindowPalette::secondaryLabel(lightWindow.palette()));
    // Moving to the dark window resolves the colour again from the new parent.
    label->setParent(&darkWindow);
    symbol->setParent(&darkWindow);
    const QColor onDark = WindowPalette::secondaryLabel(darkWindow.palette());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), onDark);
    EXPECT_EQ(symbol->palette().color(QPalette::WindowText), onDark);
    // Without two distinct colours, the move between windows would prove nothing.
    EXPECT_NE(onDark, WindowPalette::secondaryLabel(lightWindow.palette()));
    // Only WindowText is overridden; the background role is still inherited from the window.
    EXPECT_EQ(label->palette().color(QPalette::Window), darkWindow.palette().color(QPalette::Window))
        << "only the text colour is its own";
}

} // namespace
} // namespace postlark

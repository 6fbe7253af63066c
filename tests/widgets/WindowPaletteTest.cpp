// WindowPaletteTest.cpp - the window colours: fixed greys, dynamic colours from the palette, dark popups.
#include "widgets/WindowPalette.hpp"
#include "widgets/DarkWindowAppearance.hpp"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>

namespace postlark {
namespace {

TEST(WindowPaletteTest, GreysAreFixedAndOrderedByLightness) {
    const QColor* greys[] = {&WindowPalette::gray11(), &WindowPalette::gray16(), &WindowPalette::gray19(),
                             &WindowPalette::gray21(), &WindowPalette::gray25(), &WindowPalette::gray28()};
    // The expected red channel of each grey as a fraction; a tolerance of 0.002 is about half of
    // one 8-bit step (1/255 ≈ 0.0039).
    const double levels[] = {0.11, 0.16, 0.19, 0.21, 0.25, 0.28};
    for (std::size_t i = 0; i < std::size(greys); ++i) {
        SCOPED_TRACE(levels[i]);
        EXPECT_NEAR(greys[i]->redF(), levels[i], 0.002);
        // Red must equal blue; green is not compared here.
        EXPECT_EQ(greys[i]->red(), greys[i]->blue());
        EXPECT_EQ(greys[i]->alpha(), 255);
        if (i > 0) {
            EXPECT_GT(greys[i]->lightnessF(), greys[i - 1]->lightnessF());
        }
    }
    EXPECT_EQ(&WindowPalette::gray11(), &WindowPalette::gray11()) << "created once, then shared";
    EXPECT_EQ(WindowPalette::accentBlue(), QColor(76, 151, 252));
}

// Each dynamic colour takes its RGB from the palette's WindowText and multiplies its alpha by a
// fixed factor; for secondaryLabel on the translucent palette, that is 0.55 × 128/255 ≈ 0.276.
TEST(WindowPaletteTest, DynamicColoursFollowThePaletteAndNothingElse) {
    QPalette light;
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::WindowText, Qt::white);
    QPalette translucent;
    translucent.setColor(QPalette::WindowText, QColor(255, 255, 255, 128));

    struct Row {
        const char* name;
        QColor (*colour)(const QPalette&);
        double alpha;
    };
    const Row rows[] = {{"secondaryLabel", &WindowPalette::secondaryLabel, 0.55},
                        {"quaternaryLabel", &WindowPalette::quaternaryLabel, 0.1},
                        {"separator", &WindowPalette::separator, 0.1},
                        {"label85", &WindowPalette::label85, 0.85}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QColor onLight = row.colour(light);
        const QColor onDark = row.colour(dark);
        // rgb() drops the alpha channel, so this compares only the colour.
        EXPECT_EQ(onLight.rgb(), QColor(Qt::black).rgb());
        EXPECT_EQ(onDark.rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(onLight.alphaF(), row.alpha, 0.01);
        EXPECT_NEAR(onDark.alphaF(), row.alpha, 0.01);
        EXPECT_NEAR(row.colour(translucent).alphaF(), row.alpha * 128 / 255, 0.01) << "alpha multiplies";
    }
}

// The menus and the box are parented to the window, so it deletes them; only the two passed to
// propagateTo are expected to turn dark.
TEST(WindowPaletteTest, DarkWindowReachesItsMenusAndMessageBoxes) {
    QMainWindow window;
    DarkWindowAppearance::applyTo(&window);
    auto* menu = new QMenu(&window);
    auto* box = new QMessageBox(&window);
    auto* plainMenu = new QMenu(&window);
    DarkWindowAppearance::propagateTo(menu);
    DarkWindowAppearance::propagateTo(box);

    const QColor darkWindow = DarkWindowAppearance::palette().color(QPalette::Window);
    EXPECT_LT(darkWindow.lightnessF(), 0.3);
    EXPECT_EQ(window.palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(menu->palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(box->palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The propagated menu uses the same style object as the window.
    EXPECT_EQ(menu->style(), window.style());
    // plainMenu shares the window as its parent but was never passed to propagateTo, and it must
    // keep a window colour that is not dark.
    EXPECT_NE(plainMenu->palette().color(QPalette::Window), darkWindow)
        << "a popup not propagated stays light";
}

} // namespace
} // namespace postlark

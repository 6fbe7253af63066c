// MonospacedFamilyTest.cpp - code and raw text line up whatever family the machine prefers.
#include "widgets/MonospacedFamily.hpp"

#include "support/GlyphAdvances.hpp"
#include "widgets/TextStyles.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

TEST(MonospacedFamilyTest, TheDesktopsFixedFontLinesUpItsGlyphs) {
    EXPECT_TRUE(testing::glyphsLineUp(TextStyles::monospacedFont(13)));
    EXPECT_TRUE(testing::glyphsLineUp(TextStyles::monospacedFont(11, QFont::DemiBold)));
}

// DejaVu (a dependency of the window tests) stands for a machine whose "monospace" is proportional.
TEST(MonospacedFamilyTest, AProportionalPreferenceGivesWayToAFamilyThatLinesUp) {
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setPixelSize(13);
    ASSERT_FALSE(testing::glyphsLineUp(proportional));
    EXPECT_FALSE(MonospacedFamily::glyphsLineUp(proportional));
    const QStringList candidates = {QStringLiteral("No Such Family"), QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("DejaVu Sans Mono")};
    EXPECT_EQ(MonospacedFamily::choose(proportional, candidates), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(MonospacedFamily::choose(proportional, {QStringLiteral("No Such Family")}),
              QStringLiteral("DejaVu Sans"))
        << "nothing better installed: the preference stays";

    QFont lined = proportional;
    lined.setFamily(QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(MonospacedFamily::choose(lined, {QStringLiteral("Noto Mono")}),
              QStringLiteral("DejaVu Sans Mono"))
        << "a preference that lines up is kept";
}

} // namespace
} // namespace postlark

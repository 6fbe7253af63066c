// TextStylesTest.cpp - one size table, applied in logical pixels.
#include "widgets/TextStyles.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// The styles are listed from largest to smallest; each must be sized in pixels, with pointSize()
// returning −1 as it does for a pixel-sized font, and must be strictly smaller than the style
// before it.
TEST(TextStylesTest, SizesAreLogicalPixelsAndOrderedByRole) {
    using Style = TextStyles::Style;
    const Style descending[] = {Style::largeTitle,  Style::title,   Style::title2,
                                Style::title3,      Style::body,    Style::callout,
                                Style::subheadline, Style::caption, Style::caption2};
    for (std::size_t i = 0; i < std::size(descending); ++i) {
        SCOPED_TRACE(i);
        const QFont font = TextStyles::font(descending[i]);
        EXPECT_EQ(font.pixelSize(), TextStyles::pixelSize(descending[i]));
        EXPECT_EQ(font.pointSize(), -1) << "set in pixels, so the desktop's point setting does not scale it";
        if (i > 0) {
            EXPECT_GT(TextStyles::pixelSize(descending[i - 1]), TextStyles::pixelSize(descending[i]));
        }
    }
    // Headline is left out of the order because it shares body's size and differs only in weight.
    EXPECT_EQ(TextStyles::pixelSize(Style::headline), TextStyles::pixelSize(Style::body));
    EXPECT_GT(TextStyles::font(Style::headline).weight(), TextStyles::font(Style::body).weight());

    // The base font's family must survive the styling, and systemFont takes its size directly in
    // pixels.
    QFont mono(QStringLiteral("monospace"));
    EXPECT_EQ(TextStyles::font(Style::caption, mono).family(), mono.family()) << "keeps the base family";
    EXPECT_EQ(TextStyles::systemFont(8, QFont::Bold).pixelSize(), 8);
}

} // namespace
} // namespace postlark

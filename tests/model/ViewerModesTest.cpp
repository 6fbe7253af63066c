// ViewerModesTest.cpp - raw values of the viewer's modes and the preview's dark flag.
#include "model/ViewerModes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace postlark {
namespace {

// Checks every case of an enum. Its raw value maps back to that case, while a capitalised copy, a
// copy with a trailing space and the empty text all give nullopt, so matching is exact and
// case-sensitive.
template <typename Enum, std::size_t N> void expectRoundTripsAndExactMatch(const std::array<Enum, N>& cases) {
    for (Enum value : cases) {
        const std::string raw(rawValue(value));
        SCOPED_TRACE(raw);
        EXPECT_EQ(caseFromRawValue(cases, raw), value);
        std::string capitalised = raw;
        // Subtracting 'a' and adding 'A' uppercases only a lowercase ASCII first letter, for
        // example "dark" to "Dark".
        capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
        EXPECT_EQ(caseFromRawValue(cases, capitalised), std::nullopt);
        EXPECT_EQ(caseFromRawValue(cases, raw + " "), std::nullopt);
    }
    EXPECT_EQ(caseFromRawValue(cases, ""), std::nullopt);
}

TEST(ViewerModes, RawValuesRoundTripAndMatchOnlyExactly) {
    expectRoundTripsAndExactMatch(allMessageViewModes);
    expectRoundTripsAndExactMatch(allEmailContentThemes);
    expectRoundTripsAndExactMatch(allHTMLViewportModes);
    expectRoundTripsAndExactMatch(allLinkOpenBehaviors);
    EXPECT_EQ(emailContentThemeFromRawValue("Dark"), std::nullopt);
    // The per-enum helpers take the same raw text as caseFromRawValue.
    EXPECT_EQ(htmlViewportModeFromRawValue("desktop"), HTMLViewportMode::desktop);
}

TEST(ViewerModes, DarkFlagFollowsTheSystemOnlyForAutomatic) {
    // Each row holds a theme, the system's dark setting and the expected preview flag. Light and
    // dark ignore the system; only automatic copies it.
    const std::tuple<EmailContentTheme, bool, bool> rows[] = {
        {EmailContentTheme::automatic, false, false}, {EmailContentTheme::automatic, true, true},
        {EmailContentTheme::light, true, false},      {EmailContentTheme::light, false, false},
        {EmailContentTheme::dark, false, true},       {EmailContentTheme::dark, true, true},
    };
    for (const auto& [theme, system, dark] : rows) {
        SCOPED_TRACE(testing::Message() << rawValue(theme) << " system " << system);
        EXPECT_EQ(isDark(theme, system), dark);
    }
}

} // namespace
} // namespace postlark

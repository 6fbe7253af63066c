// EmailContentTheme.hpp - the appearance the HTML preview is drawn in.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// Light, dark, or following the desktop; the raw value is what user defaults hold.
enum class EmailContentTheme { automatic, light, dark };

inline constexpr std::array<EmailContentTheme, 3> allEmailContentThemes{
    EmailContentTheme::automatic, EmailContentTheme::light, EmailContentTheme::dark};

inline constexpr std::string_view rawValue(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return "automatic";
    case EmailContentTheme::light:
        return "light";
    case EmailContentTheme::dark:
        return "dark";
    }
    return "automatic";
}

/// Whether the preview is drawn dark, given whether the desktop is dark now.
inline constexpr bool isDark(EmailContentTheme theme, bool systemIsDark) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return systemIsDark;
    case EmailContentTheme::light:
        return false;
    case EmailContentTheme::dark:
        return true;
    }
    return systemIsDark;
}

/// Only an exact, case-sensitive raw value gives a theme ("Dark" gives none).
inline constexpr std::optional<EmailContentTheme> emailContentThemeFromRawValue(std::string_view text) {
    for (EmailContentTheme theme : allEmailContentThemes)
        if (rawValue(theme) == text)
            return theme;
    return std::nullopt;
}

} // namespace postlark

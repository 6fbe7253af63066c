// HTMLViewportMode.hpp - the layout width of the HTML preview.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// Phone width, tablet width or the whole column; the raw value is what user defaults hold.
enum class HTMLViewportMode { mobile, tablet, desktop };

inline constexpr std::array<HTMLViewportMode, 3> allHTMLViewportModes{
    HTMLViewportMode::mobile, HTMLViewportMode::tablet, HTMLViewportMode::desktop};

inline constexpr std::string_view rawValue(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return "mobile";
    case HTMLViewportMode::tablet:
        return "tablet";
    case HTMLViewportMode::desktop:
        return "desktop";
    }
    return "desktop";
}

/// The preview width in points; nothing for the full width offered.
inline constexpr std::optional<int> previewWidth(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return 375;
    case HTMLViewportMode::tablet:
        return 768;
    case HTMLViewportMode::desktop:
        return std::nullopt;
    }
    return std::nullopt;
}

inline constexpr std::optional<HTMLViewportMode> htmlViewportModeFromRawValue(std::string_view text) {
    for (HTMLViewportMode mode : allHTMLViewportModes)
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

} // namespace postlark

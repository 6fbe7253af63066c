// ViewerModes.hpp - the choices that shape how the viewer shows a message, with their raw values.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

// Plain value types shared by the view model and the viewer. Each case has a raw value, the form
// stored in user defaults; construction from a raw value takes only an exact, case-sensitive match.
// The arrays list the cases in the order every list, picker and menu shows them.

/// The pane of the detail column.
enum class MessageViewMode { html, text, headers, raw, checks };

inline constexpr std::array<MessageViewMode, 5> allMessageViewModes = {
    MessageViewMode::html, MessageViewMode::text, MessageViewMode::headers, MessageViewMode::raw,
    MessageViewMode::checks};

/// How the HTML preview is drawn: following the desktop's appearance, light or dark.
enum class EmailContentTheme { automatic, light, dark };

inline constexpr std::array<EmailContentTheme, 3> allEmailContentThemes = {
    EmailContentTheme::automatic, EmailContentTheme::light, EmailContentTheme::dark};

/// The layout width of the HTML preview: phone, tablet or the whole column.
enum class HTMLViewportMode { mobile, tablet, desktop };

inline constexpr std::array<HTMLViewportMode, 3> allHTMLViewportModes = {
    HTMLViewportMode::mobile, HTMLViewportMode::tablet, HTMLViewportMode::desktop};

/// Where followed http and https links of the preview open.
enum class LinkOpenBehavior { defaultBrowser, inAppBrowser };

inline constexpr std::array<LinkOpenBehavior, 2> allLinkOpenBehaviors = {LinkOpenBehavior::defaultBrowser,
                                                                         LinkOpenBehavior::inAppBrowser};

constexpr std::string_view rawValue(MessageViewMode mode) {
    switch (mode) {
    case MessageViewMode::html:
        return "html";
    case MessageViewMode::text:
        return "text";
    case MessageViewMode::headers:
        return "headers";
    case MessageViewMode::raw:
        return "raw";
    case MessageViewMode::checks:
        return "checks";
    }
    return {};
}

constexpr std::string_view rawValue(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return "automatic";
    case EmailContentTheme::light:
        return "light";
    case EmailContentTheme::dark:
        return "dark";
    }
    return {};
}

constexpr std::string_view rawValue(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return "mobile";
    case HTMLViewportMode::tablet:
        return "tablet";
    case HTMLViewportMode::desktop:
        return "desktop";
    }
    return {};
}

constexpr std::string_view rawValue(LinkOpenBehavior behavior) {
    switch (behavior) {
    case LinkOpenBehavior::defaultBrowser:
        return "defaultBrowser";
    case LinkOpenBehavior::inAppBrowser:
        return "inAppBrowser";
    }
    return {};
}

/// The case of `Cases` whose raw value is exactly `raw`, or nothing.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> caseFromRawValue(const std::array<Enum, N>& cases, std::string_view raw) {
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

constexpr std::optional<MessageViewMode> messageViewModeFromRawValue(std::string_view raw) {
    return caseFromRawValue(allMessageViewModes, raw);
}

constexpr std::optional<EmailContentTheme> emailContentThemeFromRawValue(std::string_view raw) {
    return caseFromRawValue(allEmailContentThemes, raw);
}

constexpr std::optional<HTMLViewportMode> htmlViewportModeFromRawValue(std::string_view raw) {
    return caseFromRawValue(allHTMLViewportModes, raw);
}

constexpr std::optional<LinkOpenBehavior> linkOpenBehaviorFromRawValue(std::string_view raw) {
    return caseFromRawValue(allLinkOpenBehaviors, raw);
}

/// Whether the preview is drawn dark: `automatic` follows the desktop's flag.
constexpr bool isDark(EmailContentTheme theme, bool systemIsDark) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return systemIsDark;
    case EmailContentTheme::light:
        return false;
    case EmailContentTheme::dark:
        return true;
    }
    return false;
}

/// The preview's layout width in logical pixels; nothing for the full column.
constexpr std::optional<int> previewWidth(HTMLViewportMode mode) {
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

} // namespace postlark

// MessageViewMode.hpp - the panes the message detail column can show.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// The detail column's pane, in menu order. The raw value is the persisted and identifying form.
enum class MessageViewMode { html, text, headers, raw, checks };

inline constexpr std::array<MessageViewMode, 5> allMessageViewModes{
    MessageViewMode::html, MessageViewMode::text, MessageViewMode::headers, MessageViewMode::raw,
    MessageViewMode::checks};

inline constexpr std::string_view rawValue(MessageViewMode mode) {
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
    return "html";
}

/// Only an exact, case-sensitive raw value gives a mode.
inline constexpr std::optional<MessageViewMode> messageViewModeFromRawValue(std::string_view text) {
    for (MessageViewMode mode : allMessageViewModes)
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

} // namespace postlark

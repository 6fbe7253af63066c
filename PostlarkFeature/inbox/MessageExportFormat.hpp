// MessageExportFormat.hpp - the formats a message can be saved in.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// HTML, plain text, a header listing or the raw source, in menu order.
enum class MessageExportFormat { html, text, headers, raw };

inline constexpr std::array<MessageExportFormat, 4> allMessageExportFormats{
    MessageExportFormat::html, MessageExportFormat::text, MessageExportFormat::headers,
    MessageExportFormat::raw};

inline constexpr std::string_view rawValue(MessageExportFormat format) {
    switch (format) {
    case MessageExportFormat::html:
        return "html";
    case MessageExportFormat::text:
        return "text";
    case MessageExportFormat::headers:
        return "headers";
    case MessageExportFormat::raw:
        return "raw";
    }
    return "html";
}

/// The save menu's label; status lines use it lower-cased.
inline constexpr std::string_view label(MessageExportFormat format) {
    switch (format) {
    case MessageExportFormat::html:
        return "HTML";
    case MessageExportFormat::text:
        return "Text";
    case MessageExportFormat::headers:
        return "Headers";
    case MessageExportFormat::raw:
        return "Raw";
    }
    return "HTML";
}

/// Only an exact, case-sensitive raw value gives a format.
inline constexpr std::optional<MessageExportFormat> messageExportFormatFromRawValue(std::string_view text) {
    for (MessageExportFormat format : allMessageExportFormats)
        if (rawValue(format) == text)
            return format;
    return std::nullopt;
}

} // namespace postlark

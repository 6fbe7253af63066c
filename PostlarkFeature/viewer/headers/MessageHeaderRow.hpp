// MessageHeaderRow.hpp - the sender and recipient rows of the message header, as plain values.
#pragma once

#include "model/EmailMessage.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// One address row of the message header: its label ("from:", "to:", "reply-to:", "cc:", "bcc:")
/// and the value split into an optional display name and the address (the whole value when it does
/// not split). All texts are mail text, to be shown as plain text. The static helpers read only the
/// message value; stateless, safe on any thread, nothing fails.
struct MessageHeaderRow {
    std::string label;
    std::optional<std::string> name;
    std::string address;

    /// From and To always (From falls back to the envelope sender when the header is missing or
    /// blank, `EmailMessage::shownSender`; To to the envelope recipients joined by ", " only when
    /// the header is missing); then Reply-To, Cc and Bcc when present and not empty.
    static std::vector<MessageHeaderRow> rows(const EmailMessage& message);
    /// The subject, or "(No Subject)" when it has no characters.
    static std::string title(const EmailMessage& message);
    /// The capture time (not the Date header) in the medium date and time styles of the user's locale.
    static std::string captureTime(const EmailMessage& message);
    /// The value of the first header, in the headers' key order, whose name equals `name` ignoring
    /// case; nothing when none does.
    static std::optional<std::string> headerValue(const EmailMessage& message, std::string_view name);

    friend bool operator==(const MessageHeaderRow&, const MessageHeaderRow&) = default;
};

} // namespace postlark

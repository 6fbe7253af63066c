// NotificationText.hpp - the body text of a new-mail notification, made safe for the desktop's service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// Builds a notification body from the sender's texts (subject, envelope sender), which the desktop
/// must show as they are: each line shows as a one-line slot does (`OutsideText`: controls become
/// spaces, direction controls visible marks), the subject line is cut to `subjectLimit` characters
/// (grapheme clusters), and where the notification service reads markup the characters "&", "<"
/// and ">" are escaped, so mail cannot add images or links to a notification. Pure; any thread;
/// linear in the text it keeps.
struct NotificationText {
    static constexpr std::size_t subjectLimit = 200;

    /// The subject line (cut and cleaned), a line break, then the sender line (cleaned); escaped
    /// when `serviceReadsMarkup`.
    static std::string body(std::string_view subjectLine, std::string_view senderLine,
                            bool serviceReadsMarkup);
    /// "&", "<" and ">" as markup entities.
    static std::string escapeMarkup(std::string_view text);
};

} // namespace postlark

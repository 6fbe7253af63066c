// NotificationText.cpp - the body text of a new-mail notification, made safe for the desktop's service.
#include "desktop/NotificationText.hpp"

#include "text/Graphemes.hpp"
#include "text/OutsideText.hpp"

namespace postlark {

std::string NotificationText::body(std::string_view subjectLine, std::string_view senderLine,
                                   bool serviceReadsMarkup) {
    // The cut walks only the clusters it keeps, so a megabyte subject costs no more than a short one.
    std::string subject = OutsideText::shown(Graphemes::prefix(subjectLine, subjectLimit));
    std::string sender = OutsideText::shown(senderLine);
    if (serviceReadsMarkup) {
        subject = escapeMarkup(subject);
        sender = escapeMarkup(sender);
    }
    return subject + "\n" + sender;
}

std::string NotificationText::escapeMarkup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace postlark

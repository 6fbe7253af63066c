// NotificationText.cpp - the body text of a new-mail notification, made safe for the desktop's service.
#include "desktop/NotificationText.hpp"

#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"

namespace postlark {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::string NotificationText::body(std::string_view subjectLine, std::string_view senderLine,
                                   bool serviceReadsMarkup) {
    // The cut walks only the clusters it keeps, so a megabyte subject costs no more than a short one.
    std::string subject = withoutControls(Graphemes::prefix(subjectLine, subjectLimit));
    std::string sender = withoutControls(senderLine);
    if (serviceReadsMarkup) {
        subject = escapeMarkup(subject);
        sender = escapeMarkup(sender);
    }
    return subject + "\n" + sender;
}

std::string NotificationText::withoutControls(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = UTF8::decode(text, pos);
        if (isControl(c))
            clean += ' ';
        else
            UTF8::append(clean, c);
    }
    return clean;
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

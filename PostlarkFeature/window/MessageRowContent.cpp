// MessageRowContent.cpp - what a message row shows and says, worked out without painting.
#include "window/MessageRowContent.hpp"

#include "text/Graphemes.hpp"
#include "text/RelativeDate.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"

#include <QCoreApplication>
#include <QStringList>

namespace postlark {

namespace {

// Looks up each row text under the one translation context "MessageRow".
QString tr(const char* text) {
    return QCoreApplication::translate("MessageRow", text);
}

/// Graphemes of a tag from which it is shortened, and how many are kept then.
constexpr std::size_t shortenFrom = 19;
// A tag of 18 graphemes shows whole; one of 19 or more keeps its first 17 and gains an ellipsis,
// so a shortened tag is never longer than one left whole.
constexpr std::size_t shortenedLength = 17;

} // namespace

QString MessageRowContent::senderText(const EmailMessage& message) {
    return qStringFromUTF8(message.shownSender());
}

QString MessageRowContent::subjectText(const EmailMessage& message) {
    return message.subject.empty() ? tr("(No Subject)") : qStringFromUTF8(message.subject);
}

// The badge needs both: a trashed message without a remembered folder shows none, which is why the
// text below can fall back to an empty string.
bool MessageRowContent::showsTrashBadge(const EmailMessage& message) {
    return message.isInTrash() && message.originalFolder.has_value();
}

QString MessageRowContent::trashBadgeText(const EmailMessage& message) {
    return qStringFromUTF8(message.originalFolder.value_or(std::string()));
}

bool MessageRowContent::needsBodiesForPreview(const EmailMessage& message) {
    // An empty stored preview counts as missing, so such a message is read for its bodies too.
    return !message.bodyPreview || message.bodyPreview->empty();
}

// A stored preview wins; otherwise the text is built from the bodies through the caller's
// functions, which keeps this free of HTML and whitespace rules.
QString MessageRowContent::previewText(const EmailMessage& message, const PreviewTextFunctions& functions) {
    if (!needsBodiesForPreview(message))
        return qStringFromUTF8(*message.bodyPreview);
    // A non-empty text body decides alone, even when it is only white space.
    std::string text;
    if (message.textBody && !message.textBody->empty())
        text = functions.collapsedWhitespace(*message.textBody);
    else if (message.htmlBody && !message.htmlBody->empty())
        text = functions.collapsedWhitespace(functions.plainTextFromHTML(*message.htmlBody));
    // Both bodies absent or empty, or a body that collapses to nothing, gives the fallback text.
    return text.empty() ? tr("No preview available") : qStringFromUTF8(text);
}

QString MessageRowContent::shortenedTag(std::string_view tag) {
    // countExceeds with 18 is true from 19 graphemes on, matching shortenFrom.
    if (!Graphemes::countExceeds(tag, shortenFrom - 1))
        return qStringFromUTF8(tag);
    return qStringFromUTF8(Graphemes::prefix(tag, shortenedLength)) + QChar(0x2026);
}

std::vector<TagChip> MessageRowContent::tagChips(const std::vector<std::string>& tags) {
    std::vector<TagChip> chips;
    // With five tags and a shownTagCount of 3, three chips are made and then one "+2" chip; the
    // count chip gets no fixed text width.
    for (std::size_t i = 0; i < tags.size() && i < shownTagCount; ++i)
        chips.push_back(TagChip{shortenedTag(tags[i]), TagChip::Size::compact, chipTextWidth});
    if (tags.size() > shownTagCount)
        chips.push_back(TagChip{
            QStringLiteral("+") + QString::number(tags.size() - shownTagCount), TagChip::Size::compact, {}});
    return chips;
}

QString MessageRowContent::relativeDate(const EmailMessage& message, Date now) {
    return qStringFromUTF8(
        RelativeDate::shared().format(message.receivedAt.unixSeconds(), now.unixSeconds()));
}

QString MessageRowContent::accessibilityLabel(const EmailMessage& message, const QString& relativeDate) {
    QStringList parts;
    // The state comes first so a listener hears whether the message is unread before its details.
    if (!message.isRead)
        parts.append(tr("Unread"));
    parts.append(tr("From %1").arg(senderText(message)));
    parts.append(message.subject.empty() ? tr("No subject") : qStringFromUTF8(message.subject));
    if (const std::size_t count = message.attachments.size(); count > 0)
        parts.append(count == 1 ? tr("1 attachment") : tr("%1 attachments").arg(count));
    if (!message.tags().empty()) {
        QStringList tags;
        for (const std::string& tag : message.tags())
            tags.append(qStringFromUTF8(tag));
        parts.append(tr("Tagged %1").arg(tags.join(QStringLiteral(", "))));
    }
    // The relative date is passed in so the label matches the one the row shows.
    parts.append(relativeDate);
    // Spoken as the row draws it: one line, its controls made spaces.
    return PlainText::singleLine(parts.join(QStringLiteral(", ")));
}

} // namespace postlark

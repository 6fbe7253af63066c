// MessageRowContent.hpp - what a message row shows and says, worked out without painting.
#pragma once

#include "model/EmailMessage.hpp"
#include "widgets/TagChip.hpp"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The texts of one row of the message list: sender, subject, Trash badge, preview, tag chips,
/// relative date and the spoken summary. The list's delegate paints them; keeping them here lets
/// them be tested without pixels. Mail texts come back verbatim as QString (the painter draws
/// them as plain text on one line or in a text layout); fixed texts are translatable.
///
/// The row reads light records, which carry `bodyPreview`. Only a message without one falls back
/// to its bodies, through the two preview text functions the caller supplies (the list model binds
/// the shared HTML-to-text and white-space collapsing of the text layer, and fetches the full
/// record off the main thread first; `needsBodiesForPreview` says when).
///
/// Threading: any thread (translation lookups are thread-safe); the list model computes fallback
/// previews on the task pool. The functions touch no shared state. Ownership: none.
/// Errors: none.
struct MessageRowContent {
    /// The preview's text functions: `collapsedWhitespace` makes one line of a text, and
    /// `plainTextFromHTML` turns HTML into text with its line breaks.
    struct PreviewTextFunctions {
        std::function<std::string(std::string_view)> collapsedWhitespace;
        std::function<std::string(std::string_view)> plainTextFromHTML;
    };

    /// At most this many tags get a chip; the rest are counted on one more chip.
    static constexpr std::size_t shownTagCount = 3;
    /// The widest text of a tag chip, in logical pixels.
    static constexpr qreal chipTextWidth = 110;

    /// The value of the From header, else `envelopeFrom` (`EmailMessage::shownSender`).
    static QString senderText(const EmailMessage& message);
    /// The subject, or "(No Subject)" when it is empty.
    static QString subjectText(const EmailMessage& message);
    /// Whether the Trash badge shows: the message lies in the Trash and knows where it came from.
    static bool showsTrashBadge(const EmailMessage& message);
    /// The badge's text: the original mailbox's name as stored.
    static QString trashBadgeText(const EmailMessage& message);

    /// Whether the preview needs the message's bodies (no stored preview text).
    static bool needsBodiesForPreview(const EmailMessage& message);
    /// The stored preview; else the text body made one line; else the HTML body's text made one
    /// line; "No preview available" when that is empty or there is nothing.
    static QString previewText(const EmailMessage& message, const PreviewTextFunctions& functions);

    /// A tag of 19 or more characters (grapheme clusters) is its first 17 and "…".
    static QString shortenedTag(std::string_view tag);
    /// Compact chips for the first three tags (text at most `chipTextWidth` wide), then "+n" for
    /// the n tags not shown.
    static std::vector<TagChip> tagChips(const std::vector<std::string>& tags);

    /// The time from now to the arrival, through the shared relative formatter.
    static QString relativeDate(const EmailMessage& message, Date now);
    /// The spoken summary: "Unread", "From " and the sender, the subject (or "No subject"), the
    /// attachment count, "Tagged " and every tag, and the relative date, joined with ", ", as one
    /// line the way the row draws its texts (`PlainText::singleLine`).
    static QString accessibilityLabel(const EmailMessage& message, const QString& relativeDate);
};

} // namespace postlark

// AttachmentRow.hpp - what one row of the attachments list shows: symbol, name, type and size.
#pragma once

#include "model/EmailMessage.hpp"

#include <QString>

#include <cstdint>

namespace postlark {

/// The texts of one attachment as its row shows and speaks them: the file name and the MIME type as
/// stored (each capped for display, the type never lower-cased), the size as `sizeText` gives it and
/// the symbol `iconName` picks for the type. The list model makes a row's value when the row is
/// first measured or drawn, not for every attachment at once.
///
/// A value; main thread (the translations). Errors: none; ill-formed UTF-8 shows as U+FFFD.
struct AttachmentRow {
    QString name;
    QString mimeType;
    QString size;
    QString symbol;

    static AttachmentRow of(const EmailAttachment& attachment);

    /// The symbol for a MIME type (compared lower-cased; the first matching rule wins).
    static QString iconName(const QString& mimeType);
    /// The size as the details line and the accessible name show it.
    static QString sizeText(std::int64_t bytes);

    /// "<MIME type> • <size>".
    QString detailsText() const;
    /// "Attachment: <name>, <size>".
    QString accessibleName() const;
    /// What a row offers besides its buttons.
    static QString accessibleHint();
};

} // namespace postlark

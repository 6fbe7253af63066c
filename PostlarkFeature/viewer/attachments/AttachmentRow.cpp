// AttachmentRow.cpp - what one row of the attachments list shows: symbol, name, type and size.
#include "viewer/attachments/AttachmentRow.hpp"

#include "text/ByteCountFormatter.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QCoreApplication>

namespace postlark {

AttachmentRow AttachmentRow::of(const EmailAttachment& attachment) {
    // Names and types from mail: never broken, cut or reordered by their own controls.
    const QString type = PlainText::singleLine(qStringFromUTF8(attachment.mimeType));
    return {WrappingLabel::capped(PlainText::singleLine(qStringFromUTF8(attachment.fileName))),
            WrappingLabel::capped(type), sizeText(attachment.size), iconName(type)};
}

QString AttachmentRow::iconName(const QString& mimeType) {
    // The rules are checked in order on the lower-cased type. "IMAGE/PNG" gives "photo",
    // "application/pdf" gives "doc.richtext", "application/x-zip-compressed" gives "doc.zipper",
    // and "text/html" gives "doc.text". A type that matches no rule gives "paperclip".
    const QString type = mimeType.toLower();
    if (type.startsWith(u"image/"))
        return QStringLiteral("photo");
    if (type.startsWith(u"video/"))
        return QStringLiteral("film");
    if (type.startsWith(u"audio/"))
        return QStringLiteral("waveform");
    if (type.contains(u"pdf"))
        return QStringLiteral("doc.richtext");
    if (type.contains(u"zip") || type.contains(u"compressed"))
        return QStringLiteral("doc.zipper");
    if (type.contains(u"text") || type.contains(u"html"))
        return QStringLiteral("doc.text");
    return QStringLiteral("paperclip");
}

QString AttachmentRow::sizeText(std::int64_t bytes) {
    // All rows share one formatter, so sizes read the same in the row, the details line and the
    // preview window.
    return qStringFromUTF8(ByteCountFormatter::shared().format(bytes));
}

QString AttachmentRow::detailsText() const {
    return mimeType + QStringLiteral(" • ") + size;
}

QString AttachmentRow::accessibleName() const {
    return QCoreApplication::translate("AttachmentRow", "Attachment: %1, %2").arg(name, size);
}

QString AttachmentRow::accessibleHint() {
    return QCoreApplication::translate("AttachmentRow", "Double-click or press Space to preview");
}

} // namespace postlark

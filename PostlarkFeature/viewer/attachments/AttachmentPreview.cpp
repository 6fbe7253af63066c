// AttachmentPreview.cpp - what the preview window shows of one attachment, worked out from its bytes.
#include "viewer/attachments/AttachmentPreview.hpp"

#include "inbox/MessageReader.hpp"
#include "model/EmailMessage.hpp"
#include "viewer/attachments/AttachmentRow.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

namespace postlark {

namespace {

QString translated(const char* text) {
    // All preview messages share the "AttachmentPreview" translation context.
    return QCoreApplication::translate("AttachmentPreview", text);
}

bool isTextType(const QMimeType& type) {
    static const std::array<QString, 4> textual = {
        QStringLiteral("text/plain"), QStringLiteral("application/json"), QStringLiteral("application/xml"),
        QStringLiteral("message/rfc822")};
    for (const QString& name : textual) {
        if (type.inherits(name))
            return true;
    }
    return type.name().startsWith(u"text/");
}

bool isDecodableImage(const QMimeType& type) {
    if (!type.name().startsWith(u"image/"))
        return false;
    // QImageReader lists names as byte arrays, hence the Latin-1 conversion. An image type without
    // an installed reader is not decodable.
    const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return supported.contains(type.name().toLatin1());
}

// Maps each refusal reason to its failure. A value outside the switch falls through to unreadable.
AttachmentPreview::Failure failureOf(MessageFile::Refused::Reason reason) {
    switch (reason) {
    case MessageFile::Refused::Reason::pathOutside:
        return AttachmentPreview::Failure::outsideMessage;
    case MessageFile::Refused::Reason::link:
        return AttachmentPreview::Failure::link;
    case MessageFile::Refused::Reason::notRegularFile:
        return AttachmentPreview::Failure::notRegularFile;
    }
    return AttachmentPreview::Failure::unreadable;
}

} // namespace

void AttachmentPreview::applyImageAllocationLimit() {
    // Sets the limit process-wide for every QImageReader created after this call; the value is in
    // MiB.
    QImageReader::setAllocationLimit(imageAllocationLimitMiB);
}

// The order decides overlaps: PDF first, then images Qt can decode, then text. An image type with
// no decoder can still end up as text if it inherits one of the text types.
AttachmentPreview::Kind AttachmentPreview::kindOf(const QMimeType& detected) {
    if (detected.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    if (isDecodableImage(detected))
        return Kind::image;
    if (isTextType(detected))
        return Kind::text;
    return Kind::other;
}

bool AttachmentPreview::declaredTypeDiffers() const {
    // Nothing was detected when the file could not be read, so there is nothing to compare.
    if (detectedType.isEmpty())
        return false;
    const QMimeDatabase database;
    // The declared name is trimmed and lowercased first. A name the database does not know counts
    // as differing.
    const QMimeType declared = database.mimeTypeForName(declaredType.trimmed().toLower());
    if (!declared.isValid())
        return true;
    // A parent-child relation in either direction counts as matching. Only unrelated types differ.
    return !declared.inherits(detectedType) &&
           !database.mimeTypeForName(detectedType).inherits(declared.name());
}

AttachmentPreview AttachmentPreview::load(const MessageReader& reader, const EmailMessage& owner,
                                          const EmailAttachment& attachment) {
    QString name = QString::fromStdString(attachment.fileName);
    QString type = QString::fromStdString(attachment.mimeType);
    try {
        // Opens the file through the reader by the attachment's stored relative path. Refusals and
        // filesystem errors arrive as the exceptions caught below.
        const MessageFile file = reader.openFile(owner, attachment.storage.relativePath);
        // Checked before reading, so an oversized file is never loaded. Its real on-disk size is
        // reported.
        if (file.size() > sizeLimit)
            return unreadable(std::move(name), std::move(type), file.size(), Failure::tooLarge);
        // The read is also bounded, so a file that grows after the size check still stops at
        // sizeLimit.
        std::string bytes = file.read(static_cast<std::size_t>(sizeLimit));
        return fromBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), std::move(name),
                         std::move(type));
    } catch (const MessageFile::Refused& refused) {
        // When the file was not opened, the size shown is the one recorded on the attachment.
        return unreadable(std::move(name), std::move(type), attachment.size, failureOf(refused.reason));
    } catch (const std::filesystem::filesystem_error& error) {
        // A missing file gets its own message. Other filesystem errors carry the system's error
        // text as detail.
        if (error.code() == std::errc::no_such_file_or_directory)
            return unreadable(std::move(name), std::move(type), attachment.size, Failure::missing);
        return unreadable(std::move(name), std::move(type), attachment.size, Failure::unreadable,
                          QString::fromStdString(error.code().message()));
    } catch (const std::exception&) {
        // Any other standard exception gives the generic message without detail.
        return unreadable(std::move(name), std::move(type), attachment.size, Failure::unreadable);
    }
}

AttachmentPreview AttachmentPreview::fromBytes(QByteArray bytes, QString fileName, QString declaredType) {
    AttachmentPreview preview;
    preview.fileName = std::move(fileName);
    preview.declaredType = std::move(declaredType);
    preview.size = bytes.size();
    // The type is detected from the content alone; neither the file name nor the declared type is
    // consulted.
    const QMimeType detected = QMimeDatabase().mimeTypeForData(bytes);
    preview.detectedType = detected.name();
    preview.kind = kindOf(detected);
    switch (preview.kind) {
    case Kind::image: {
        // The buffer reads the local byte array, which stays alive for the whole case.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Content decides the format, since the buffer has no file name. Auto-transform applies
        // the image's orientation metadata.
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        if (!reader.read(&preview.image)) {
            // A failed decode downgrades the preview to other and records the reason, leaving the
            // image empty.
            preview.kind = Kind::other;
            preview.problem = translated("The image could not be shown.");
        } else if (std::max(preview.image.width(), preview.image.height()) > displaySideLimit) {
            // Scaling a huge image to the window on the main thread stalls it for seconds.
            preview.image = preview.image.scaled(displaySideLimit, displaySideLimit, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
        }
        break;
    }
    case Kind::pdf:
        // The bytes are not used after this case, so they are moved instead of copied.
        preview.pdf = std::move(bytes);
        break;
    case Kind::text:
        // Always decoded as UTF-8. Invalid sequences become replacement characters.
        preview.text = QString::fromUtf8(bytes);
        break;
    case Kind::other:
        break;
    }
    return preview;
}

AttachmentPreview AttachmentPreview::unreadable(QString fileName, QString declaredType, std::int64_t size,
                                                Failure failure, const QString& detail) {
    // Kind, detected type and content stay at their defaults; only the name, the declared type,
    // the size and the problem text are set.
    AttachmentPreview preview;
    preview.fileName = std::move(fileName);
    preview.declaredType = std::move(declaredType);
    preview.size = size;
    switch (failure) {
    case Failure::missing:
        preview.problem = translated("The file is missing.");
        break;
    case Failure::unreadable:
        // Detail is used only for unreadable, and only when it is not empty.
        preview.problem = detail.isEmpty() ? translated("The file could not be read.")
                                           : translated("The file could not be read: %1.").arg(detail);
        break;
    case Failure::tooLarge:
        // The limit is formatted the same way as the sizes in the attachment rows.
        preview.problem =
            translated("Files larger than %1 are not previewed.").arg(AttachmentRow::sizeText(sizeLimit));
        break;
    case Failure::outsideMessage:
        preview.problem = translated("The file's path leads outside its message, so it is not opened.");
        break;
    case Failure::link:
        preview.problem =
            translated("The file is a link that leads outside its message, so it is not opened.");
        break;
    case Failure::notRegularFile:
        preview.problem = translated("The file is not a regular file, so it is not opened.");
        break;
    }
    return preview;
}

} // namespace postlark

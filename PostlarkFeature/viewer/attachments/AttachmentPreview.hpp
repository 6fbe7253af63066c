// AttachmentPreview.hpp - what the preview window shows of one attachment, worked out from its bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

class QMimeType;

namespace postlark {

class MessageReader;
struct EmailAttachment;
struct EmailMessage;

/// The preview of one attachment, prepared off the main thread: the kind comes from the bytes
/// (`QMimeDatabase`, by content only; the name and the declared type are mail text and may lie),
/// and each kind has a built-in viewer: images decoded here (allocation-limited, orientation
/// applied), PDF bytes for the in-process PDF view, text (text/*, JSON, XML, messages) decoded as
/// UTF-8 with U+FFFD for bad bytes. Anything else, an image that cannot be decoded, and a file that
/// is missing, unreadable, too large or refused by the store become `other`, shown by icon, name,
/// type and size, with the problem that says why.
/// Nothing is ever handed to another program.
///
/// A value; `load`, `fromBytes` and `unreadable` run on any thread. Errors: none; a failure is a
/// `problem` text.
struct AttachmentPreview {
    enum class Kind { image, pdf, text, other };

    /// Decoded images larger than this many MiB are refused (a small file can claim a huge image).
    /// A process-wide setting of the image reader: `applyImageAllocationLimit` sets it, on the main
    /// thread before the first preview.
    static constexpr int imageAllocationLimitMiB = 256;
    static void applyImageAllocationLimit();
    /// Larger images are scaled down to this many pixels on their longer side while prepared.
    static constexpr int displaySideLimit = 2048;

    Kind kind = Kind::other;
    QString fileName;
    /// The MIME type as stored.
    QString declaredType;
    /// The type found in the bytes; empty when the file could not be read.
    QString detectedType;
    std::int64_t size = 0;
    QImage image;
    QByteArray pdf;
    QString text;
    /// Why a file shows as `other` although it might have had a viewer; empty otherwise.
    QString problem;

    /// The built-in viewer for a type found by content.
    static Kind kindOf(const QMimeType& detected);
    /// Whether the declared type names another type than the one found in the bytes.
    bool declaredTypeDiffers() const;

    /// Reads the attachment of `owner` through the reader's contained opener (never outside the
    /// message's directory) and prepares its preview. Blocking: run it on the task pool.
    static AttachmentPreview load(const MessageReader& reader, const EmailMessage& owner,
                                  const EmailAttachment& attachment);
    static AttachmentPreview fromBytes(QByteArray bytes, QString fileName, QString declaredType);
    /// Files larger than this are not read for a preview (the SMTP limit is 50 MiB).
    static constexpr std::int64_t sizeLimit = std::int64_t(64) << 20;

    /// Why a file is not previewed. The store refuses a file whose path leaves its message
    /// (`outsideMessage`), a link that leads out of it (`link`) and anything but a regular file.
    enum class Failure { missing, unreadable, tooLarge, outsideMessage, link, notRegularFile };
    /// A file that is not previewed, with a `problem` that says why; `detail` (the system's words
    /// for a read error) follows the text of `unreadable`.
    static AttachmentPreview unreadable(QString fileName, QString declaredType, std::int64_t size,
                                        Failure failure, const QString& detail = {});
};

} // namespace postlark

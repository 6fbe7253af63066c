// StoredRecordBuilder.cpp - the record of a stored message, made from its parsed raw message.
#include "store/StoredRecordBuilder.hpp"

#include "store/StoreAttachmentNames.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreLayout.hpp"
#include "text/TextEditing.hpp"

#include <utility>

namespace postlark {

EmailMessage StoredRecordBuilder::make(ParsedEmail parsed, const Filing& filing,
                                       const std::optional<Envelope>& envelope,
                                       const PlaceAttachment& placeAttachment) {
    // The record's paths are strings relative to the store root, built from folder and
    // directoryName with "/" separators, while the attachment bytes are written below
    // filing.directory.
    const std::string base = filing.folder + "/" + filing.directoryName + "/";
    const std::string attachmentsBase = base + std::string(StoreLayout::attachmentsDirectoryName) + "/";

    std::vector<EmailAttachment> attachments;
    // A message without attachments gets no Attachments folder on disk and an empty attachment
    // list.
    if (!parsed.attachments.empty()) {
        const std::filesystem::path attachmentsDirectory =
            filing.directory / StoreLayout::attachmentsDirectoryName;
        StoreFileSystem::createDirectory(attachmentsDirectory);
        // One name pool per message, so the names claimed below are distinct within this folder
        // and none is longer than nameLimit.
        StoreAttachmentNames names(filing.nameLimit);
        attachments.reserve(parsed.attachments.size());
        for (const ParsedAttachment& part : parsed.attachments) {
            // The record keeps the parser's name for display; the file gets a distinct, short-enough name.
            const std::string fileName = names.claim(part.fileName);
            // The caller writes the bytes and returns their checksums. Any exception it throws
            // leaves the loop, so earlier attachments may already be on disk and no record is
            // returned.
            EmailAttachment::Checksums checksums =
                placeAttachment(attachmentsDirectory / fileName, part.data);
            // Each attachment gets a fresh random id. Its size is the byte count of part.data, and
            // its storage path uses the claimed file name rather than part.fileName.
            attachments.emplace_back(UUID::random(), part.fileName, part.mimeType,
                                     static_cast<std::int64_t>(part.data.size()),
                                     EmailAttachment::Storage::file(attachmentsBase + fileName),
                                     part.contentID, part.partID, part.disposition, std::move(checksums));
        }
    }

    // parsed was taken by value, so its headers and text fields are moved rather than copied.
    std::map<std::string, std::string> headers = std::move(parsed.headers);
    std::string envelopeFrom;
    std::vector<std::string> recipients;
    if (envelope) {
        envelopeFrom = envelope->from;
        recipients = envelope->recipients;
        // Assignment replaces any header of the same name that the raw message carried, so the
        // envelope wins. For example, recipients a and b give "Envelope-To" as "a, b".
        headers["Envelope-From"] = envelopeFrom;
        headers["Envelope-To"] = TextEditing::joined(recipients, ", ");
    }

    // When no receivedAt was given, Date::now() is read only here, after every attachment has been
    // placed. The trailing false, nullopt and {} together give the unread record without original
    // folder or tags.
    return EmailMessage(filing.id, filing.folder, filing.receivedAt.value_or(Date::now()),
                        std::move(envelopeFrom), std::move(recipients), std::move(parsed.subject),
                        std::move(parsed.htmlBody), std::move(parsed.textBody), std::move(parsed.bodyPreview),
                        std::move(parsed.plainTextBody), base + std::string(StoreLayout::rawFileName),
                        filing.rawSize, std::move(attachments), std::move(headers), false, std::nullopt, {});
}

} // namespace postlark

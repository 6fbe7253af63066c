// StoredRecordBuilder.hpp - the record of a stored message, made from its parsed raw message.
#pragma once

#include "model/Date.hpp"
#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "model/UUID.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Makes the record of a message from its parsed raw message, the one way for ingest (a new message)
/// and for a load that rebuilds a message whose metadata.json cannot be read: paths name
/// `folder`/`directoryName`/ below the store root, each attachment gets a distinct file name no longer
/// than the file system takes (`StoreAttachmentNames`, so a rebuild finds the names ingest gave), and
/// the caller puts each attachment's bytes in its file. Stateless and thread-safe; throws what
/// creating the Attachments folder or `placeAttachment` throws.
struct StoredRecordBuilder {
    /// Puts one attachment's bytes into the file at `path` and answers their checksums.
    using PlaceAttachment =
        std::function<EmailAttachment::Checksums(const std::filesystem::path& path, std::string_view bytes)>;

    /// The SMTP envelope; a rebuilt message has none (raw.eml does not hold it).
    struct Envelope {
        std::string from;
        std::vector<std::string> recipients;
    };

    /// Where and when the message is filed.
    struct Filing {
        UUID id;
        std::string folder;
        /// The message folder's name: the id's text, except for a rebuilt folder named otherwise.
        std::string directoryName;
        /// The message folder on disk; its Attachments folder is made when there are attachments.
        std::filesystem::path directory;
        /// Absent: the time the record is made, once the attachments are in place (as at ingest).
        std::optional<Date> receivedAt;
        std::int64_t rawSize = 0;
        /// The longest file name the store's file system takes.
        std::size_t nameLimit = 255;
    };

    /// The record, unread, without tags or original folder. With an envelope, `envelopeFrom`,
    /// `recipients` and the headers "Envelope-From" and "Envelope-To" (recipients joined by ", ")
    /// come from it; without one they stay empty and absent.
    static EmailMessage make(ParsedEmail parsed, const Filing& filing,
                             const std::optional<Envelope>& envelope, const PlaceAttachment& placeAttachment);
};

} // namespace postlark

// MessageReader.hpp - what the windows read of stored mail beyond the view model's properties.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/FullMessage.hpp"
#include "store/MessageFile.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace postlark {

class EmailStorage;

/// The reads a view makes of one stored message on its own: the record with its bodies (the detail
/// column, the list's preview texts) and its stored files (attachments for the preview, the preview
/// window and drag-out). The view model hands it out (`InboxViewModel::messageReader`), so no view
/// holds the store; it changes nothing.
///
/// Threading: any thread; the views call it on the task pool (the store serialises its own work).
/// Ownership: shared by the view model and whatever work is in flight. Errors: as the store's reads
/// (see each operation); nothing is caught here.
class MessageReader {
public:
    /// A reader over `storage`, which it shares.
    static std::shared_ptr<const MessageReader> over(std::shared_ptr<EmailStorage> storage);

    /// Whether `record` is a listing record, whose bodies only `withBodies` gives; other records
    /// carry their own.
    static bool isListingRecord(const MessagePtr& record);

    virtual ~MessageReader() = default;

    /// `message` with its bodies; nothing when its files are gone. Throws other read errors.
    virtual std::optional<FullMessage> withBodies(const EmailMessage& message) const = 0;
    /// A stored file of `message` (an attachment's path) opened for reading, only below the message's
    /// own directory. Throws `MessageFile::Refused` or the read error.
    virtual MessageFile openFile(const EmailMessage& message, std::string_view relativePath) const = 0;
};

} // namespace postlark

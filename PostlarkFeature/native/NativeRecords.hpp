// NativeRecords.hpp - the JSON records of the native API under /api/v1 and their one JSON form.
#pragma once

#include "model/Date.hpp"
#include "model/EmailMessage.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace postlark {

/// The native API's JSON form: compact, keys sorted, dates as ISO 8601 UTC with whole seconds,
/// UUIDs upper-case, "/" escaped as "\/", absent optionals left out. Records are only written.
struct NativeJSON {
    /// `value` as the native API writes it. Invalid UTF-8 in strings becomes U+FFFD.
    static std::string encode(const nlohmann::json& value);
};

/// One message in a list.
struct MessageSummaryDTO {
    std::string id;
    std::string folder;
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    Date date;
    bool isRead = false;
    std::optional<std::string> bodyPreview;
    std::int64_t attachmentCount = 0;
    std::vector<std::string> attachmentNames;

    explicit MessageSummaryDTO(const EmailMessage& message);
    nlohmann::json toJSON() const;
};

/// One attachment of a message (no storage path, part number, disposition or checksums).
struct AttachmentDTO {
    std::string id;
    std::string fileName;
    std::string mimeType;
    std::int64_t size = 0;
    std::optional<std::string> contentID;

    explicit AttachmentDTO(const EmailAttachment& attachment);
    nlohmann::json toJSON() const;
};

/// One message in full.
struct MessageDetailDTO {
    std::string id;
    std::string folder;
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    Date date;
    bool isRead = false;
    std::optional<std::string> bodyPreview;
    std::optional<std::string> htmlBody;
    std::optional<std::string> textBody;
    HeaderMap headers;
    std::vector<AttachmentDTO> attachments;

    explicit MessageDetailDTO(const EmailMessage& message);
    nlohmann::json toJSON() const;
};

/// One mailbox with its counts.
struct MailboxSummaryDTO {
    std::string name;
    std::int64_t messageCount = 0;
    std::int64_t unreadCount = 0;

    explicit MailboxSummaryDTO(const Mailbox& mailbox);
    nlohmann::json toJSON() const;
};

/// The state of the service.
struct StatusDTO {
    bool running = false;
    std::int64_t smtpPort = 0;
    std::string version;
    std::int64_t mailboxes = 0;
    std::int64_t messages = 0;

    nlohmann::json toJSON() const;
};

/// The result of emptying a mailbox.
struct MailboxWipeDTO {
    std::int64_t deleted = 0;
    std::string mailbox;

    nlohmann::json toJSON() const;
};

/// The result of deleting one message.
struct MessageDeleteDTO {
    bool deleted = true;
    std::string id;

    nlohmann::json toJSON() const;
};

} // namespace postlark

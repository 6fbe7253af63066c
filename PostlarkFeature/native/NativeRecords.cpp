// NativeRecords.cpp - the JSON records of the native API under /api/v1 and their one JSON form.
#include "native/NativeRecords.hpp"

#include "text/JSONWriter.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace postlark {

// escapeSlash writes every "/" as "\/", so "text/html" comes out as "text\/html".
std::string NativeJSON::encode(const nlohmann::json& value) {
    return JSONWriter::dump(value, JSONWriter::Options{.escapeSlash = true});
}

// from and to take the message's envelopeFrom and recipients. attachmentCount is the size of the
// attachment list, converted to int64.
MessageSummaryDTO::MessageSummaryDTO(const EmailMessage& message)
    : id(message.id.string()), folder(message.folder), from(message.envelopeFrom), to(message.recipients),
      subject(message.subject), date(message.receivedAt), isRead(message.isRead),
      bodyPreview(message.bodyPreview),
      attachmentCount(static_cast<std::int64_t>(message.attachments.size())) {
    // Only file names are kept, in the message's attachment order.
    attachmentNames.reserve(message.attachments.size());
    for (const auto& attachment : message.attachments)
        attachmentNames.push_back(attachment.fileName);
}

nlohmann::json MessageSummaryDTO::toJSON() const {
    // Key order in the output follows nlohmann::json's default object map, which sorts keys, not
    // the order of this list; the date is written through iso8601().
    nlohmann::json object = {
        {"id", id},
        {"folder", folder},
        {"from", from},
        {"to", to},
        {"subject", subject},
        {"date", date.iso8601()},
        {"isRead", isRead},
        {"attachmentCount", attachmentCount},
        {"attachmentNames", attachmentNames},
    };
    // Optional fields are added only when present, so a missing preview produces no key at all
    // rather than null.
    if (bodyPreview)
        object["bodyPreview"] = *bodyPreview;
    return object;
}

AttachmentDTO::AttachmentDTO(const EmailAttachment& attachment)
    : id(attachment.id.string()), fileName(attachment.fileName), mimeType(attachment.mimeType),
      size(attachment.size), contentID(attachment.contentID) {}

nlohmann::json AttachmentDTO::toJSON() const {
    nlohmann::json object = {{"id", id}, {"fileName", fileName}, {"mimeType", mimeType}, {"size", size}};
    if (contentID)
        object["contentID"] = *contentID;
    return object;
}

// Each attachment is converted through AttachmentDTO, which keeps only id, name, type, size and
// content ID.
MessageDetailDTO::MessageDetailDTO(const EmailMessage& message)
    : id(message.id.string()), folder(message.folder), from(message.envelopeFrom), to(message.recipients),
      subject(message.subject), date(message.receivedAt), isRead(message.isRead),
      bodyPreview(message.bodyPreview), htmlBody(message.htmlBody), textBody(message.textBody),
      headers(message.headers) {
    attachments.reserve(message.attachments.size());
    for (const auto& attachment : message.attachments)
        attachments.emplace_back(attachment);
}

nlohmann::json MessageDetailDTO::toJSON() const {
    // Both containers start empty, so a message without attachments or headers still yields
    // "attachments": [] and "headers": {}.
    nlohmann::json attachmentArray = nlohmann::json::array();
    for (const auto& attachment : attachments)
        attachmentArray.push_back(attachment.toJSON());
    nlohmann::json headerObject = nlohmann::json::object();
    // Each header pair becomes one key of a sorted object, so the output lists headers
    // alphabetically by name, not in message order.
    for (const auto& [name, value] : headers)
        headerObject[name] = value;
    nlohmann::json object = {
        {"id", id},
        {"folder", folder},
        {"from", from},
        {"to", to},
        {"subject", subject},
        {"date", date.iso8601()},
        {"isRead", isRead},
        {"headers", std::move(headerObject)},
        {"attachments", std::move(attachmentArray)},
    };
    if (bodyPreview)
        object["bodyPreview"] = *bodyPreview;
    if (htmlBody)
        object["htmlBody"] = *htmlBody;
    if (textBody)
        object["textBody"] = *textBody;
    return object;
}

// unreadCount starts at its member default of 0 and counts messages whose isRead is false. Five
// messages with two read give messageCount 5 and unreadCount 3.
MailboxSummaryDTO::MailboxSummaryDTO(const Mailbox& mailbox)
    : name(mailbox.name), messageCount(static_cast<std::int64_t>(mailbox.messages.size())) {
    for (const auto& message : mailbox.messages)
        if (!message->isRead)
            ++unreadCount;
}

nlohmann::json MailboxSummaryDTO::toJSON() const {
    return {{"name", name}, {"messageCount", messageCount}, {"unreadCount", unreadCount}};
}

nlohmann::json StatusDTO::toJSON() const {
    return {{"running", running},
            {"smtpPort", smtpPort},
            {"version", version},
            {"mailboxes", mailboxes},
            {"messages", messages}};
}

nlohmann::json MailboxWipeDTO::toJSON() const {
    return {{"deleted", deleted}, {"mailbox", mailbox}};
}

// deleted defaults to true, so a record built with only an id reports a successful deletion.
nlohmann::json MessageDeleteDTO::toJSON() const {
    return {{"deleted", deleted}, {"id", id}};
}

} // namespace postlark

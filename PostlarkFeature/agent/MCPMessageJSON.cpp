// MCPMessageJSON.cpp - how the agent tools and the wait route describe a captured message.
#include "agent/MCPMessageJSON.hpp"

#include "agent/LinkExtractor.hpp"
#include "text/Graphemes.hpp"

namespace postlark {

namespace {

/// A list member: left out when empty.
std::optional<JSONValue> nonEmptyStrings(const std::vector<std::string>& texts) {
    if (texts.empty())
        return std::nullopt;
    // Only called with a non-empty list, because compact leaves out a member whose value is
    // nothing.
    return JSONValue::strings(texts);
}

std::optional<JSONValue> nonEmptyText(const std::optional<std::string>& text) {
    // Both a missing text and an empty text leave the member out, so an empty preview never
    // appears.
    if (!text || text->empty())
        return std::nullopt;
    return JSONValue(*text);
}

std::optional<JSONValue> optionalSize(const std::optional<std::int64_t>& size) {
    if (!size)
        return std::nullopt;
    return JSONValue(*size);
}

/// The summary's sender: the header map's own "From" entry, exactly that key.
std::string summarySender(const EmailMessage& message) {
    auto found = message.headers.find("From");
    // If the header map has no "From" entry, the summary falls back to the SMTP envelope sender,
    // so "from" is never missing.
    return found != message.headers.end() ? found->second : message.envelopeFrom;
}

std::vector<std::string> attachmentNames(const EmailMessage& message) {
    std::vector<std::string> names;
    names.reserve(message.attachments.size());
    for (const auto& attachment : message.attachments)
        names.push_back(attachment.fileName);
    return names;
}

/// The text body when the message has one (even an empty one), else the plain text made from it.
const std::optional<std::string>& readableText(const EmailMessage& message) {
    // Returns a reference into the message, so the result must not outlive it. A present but empty
    // textBody is still chosen over plainTextBody.
    return message.textBody ? message.textBody : message.plainTextBody;
}

std::optional<JSONValue> budgetedBody(const std::optional<std::string>& text, std::int64_t budget,
                                      std::string_view label) {
    // An empty body is left out entirely. Together with readableText, this means an empty textBody
    // gives no "text" member even when plainTextBody has content.
    if (!text || text->empty())
        return std::nullopt;
    return MCPMessageJSON::body(*text, budget, label);
}

} // namespace

JSONValue MCPMessageJSON::summary(const EmailMessage& message) {
    std::optional<JSONValue> attachments;
    // The summary lists only the attachments' file names, in the message's order. detail gives
    // full attachment objects instead.
    if (!message.attachments.empty())
        attachments = JSONValue::strings(attachmentNames(message));
    return compact({
        {"id", JSONValue(message.id.string())},
        {"mailbox", JSONValue(message.folder)},
        {"from", JSONValue(summarySender(message))},
        {"to", JSONValue::strings(message.recipients)},
        {"subject", JSONValue(message.subject)},
        {"date", JSONValue(message.receivedAt.iso8601())},
        {"read", JSONValue(message.isRead)},
        {"size_bytes", optionalSize(message.size)},
        {"attachments", std::move(attachments)},
        {"tags", nonEmptyStrings(message.tags())},
        {"preview", nonEmptyText(message.bodyPreview)},
    });
}

JSONValue MCPMessageJSON::detail(const EmailMessage& message, const RawHeaders& headers,
                                 std::int64_t budget) {
    // The addresses come from the decoded raw header block. Only the first From value is used,
    // while every To value is kept; if either is empty, the envelope's values are used.
    auto from = headers.decodedValues("From");
    auto to = headers.decodedValues("To");

    std::optional<JSONValue> attachments;
    if (!message.attachments.empty()) {
        JSONValue::Array objects;
        objects.reserve(message.attachments.size());
        for (const auto& item : message.attachments)
            objects.push_back(attachment(item));
        attachments = JSONValue(std::move(objects));
    }

    std::optional<JSONValue> linkCount;
    // Only the length of the extracted list is reported, as "link_count", and only when it is at
    // least one.
    auto links = LinkExtractor::extract(message, false, true);
    if (!links.empty())
        linkCount = JSONValue(links.size());

    std::optional<JSONValue> messageID;
    // "message_id" appears only when the raw headers have a Message-ID value.
    if (auto value = headers.value("Message-ID"))
        messageID = JSONValue(std::move(*value));

    return compact({
        {"id", JSONValue(message.id.string())},
        {"mailbox", JSONValue(message.folder)},
        {"from", JSONValue(from.empty() ? message.envelopeFrom : std::move(from.front()))},
        {"to", JSONValue::strings(to.empty() ? message.recipients : to)},
        {"envelope_from", JSONValue(message.envelopeFrom)},
        {"envelope_to", JSONValue::strings(message.recipients)},
        {"subject", JSONValue(message.subject)},
        {"date", JSONValue(message.receivedAt.iso8601())},
        {"read", JSONValue(message.isRead)},
        {"size_bytes", optionalSize(message.size)},
        {"tags", nonEmptyStrings(message.tags())},
        {"cc", nonEmptyStrings(headers.decodedValues("Cc"))},
        {"reply_to", nonEmptyStrings(headers.decodedValues("Reply-To"))},
        {"message_id", std::move(messageID)},
        {"text", budgetedBody(readableText(message), budget, "text")},
        {"html", budgetedBody(message.htmlBody, budget, "html")},
        {"attachments", std::move(attachments)},
        {"link_count", std::move(linkCount)},
    });
}

// A budget of 2000 on a body of 2500 characters gives a 2000-character prefix, "shown_chars" 2000,
// "total_chars" 2500, and a note naming the label. A body of 2000 characters or fewer, or any
// budget of zero or less, gives the text unchanged.
JSONValue MCPMessageJSON::body(std::string_view text, std::int64_t budget, std::string_view label) {
    // Most bodies fit: walking budget + 1 characters decides that without counting a large body.
    if (budget <= 0 || !Graphemes::countExceeds(text, static_cast<std::size_t>(budget)))
        return JSONValue(text);
    auto shown = Graphemes::prefix(text, static_cast<std::size_t>(budget));
    // The whole body is counted only here, in the truncated case, so that "total_chars" and the
    // note can report it.
    auto total = Graphemes::count(text);
    std::string note = "Showing the first " + std::to_string(budget) + " of " + std::to_string(total) +
                       " characters of the " + std::string(label) +
                       " body. Call get_message again with a larger max_body_chars, or get_raw_message, for "
                       "the rest.";
    return JSONValue::object({
        {"truncated", true},
        {"shown_chars", budget},
        {"total_chars", total},
        {"value", shown},
        {"note", std::move(note)},
    });
}

JSONValue MCPMessageJSON::attachment(const EmailAttachment& attachment) {
    std::optional<JSONValue> isInline;
    // "inline" is only ever written as true. A non-inline attachment leaves the member out instead
    // of writing false.
    if (attachment.isInline())
        isInline = JSONValue(true);
    std::optional<JSONValue> contentID;
    if (attachment.contentID)
        contentID = JSONValue(*attachment.contentID);
    return compact({
        {"filename", JSONValue(attachment.fileName)},
        {"part_id", JSONValue(attachment.partID)},
        {"mime_type", JSONValue(attachment.mimeType)},
        {"size_bytes", JSONValue(attachment.size)},
        {"inline", std::move(isInline)},
        {"content_id", std::move(contentID)},
    });
}

// Pairs whose value is nothing are skipped, and the rest keep their key and value. Both are moved
// out of `pairs`, which is taken by value for that reason.
JSONValue MCPMessageJSON::compact(std::vector<Pair> pairs) {
    std::vector<JSONValue::Member> members;
    members.reserve(pairs.size());
    for (auto& [key, value] : pairs) {
        if (value)
            members.emplace_back(std::move(key), std::move(*value));
    }
    return JSONValue::object(std::move(members));
}

} // namespace postlark

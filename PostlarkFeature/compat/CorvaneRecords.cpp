// CorvaneRecords.cpp - the JSON answers and request bodies of the compatibility routes.
#include "compat/CorvaneRecords.hpp"

#include "text/JSONArrayOf.hpp"

namespace postlark {

namespace {

using nlohmann::json;

// The array is created explicitly so that an empty vector is written as [] rather than as a
// default json's null.
json stringArray(const std::vector<std::string>& texts) {
    json array = json::array();
    for (const auto& text : texts)
        array.push_back(text);
    return array;
}

// No list is written as null. This is how a summary's empty To, Cc and Bcc (dropped by
// `unlessEmpty`) appear in its JSON.
json optionalAddresses(const std::optional<std::vector<CorvaneAddress>>& addresses) {
    if (!addresses)
        return nullptr;
    return arrayOf(*addresses);
}

// One member of a request body. Each returns false when the key holds a value of another type;
// a missing key or null leaves the field absent.

const json* member(const json& object, const char* key) {
    // An explicit JSON null is treated like a missing key, so the field stays unset.
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

bool readMember(const json& object, const char* key, std::optional<std::string>& field) {
    const json* value = member(object, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    field = value->get<std::string>();
    return true;
}

bool readMember(const json& object, const char* key, std::optional<bool>& field) {
    const json* value = member(object, key);
    if (!value)
        return true;
    if (!value->is_boolean())
        return false;
    field = value->get<bool>();
    return true;
}

// One non-string element rejects the whole member. The field is assigned only after every element
// has been read, so a rejected member leaves it unset. An empty array sets an empty vector, which
// is not the same as an absent member.
bool readMember(const json& object, const char* key, std::optional<std::vector<std::string>>& field) {
    const json* value = member(object, key);
    if (!value)
        return true;
    if (!value->is_array())
        return false;
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string())
            return false;
        texts.push_back(element.get<std::string>());
    }
    field = std::move(texts);
    return true;
}

/// The body as a JSON object, or nothing for text that is not JSON or another top-level value.
std::optional<json> parseObject(std::string_view body) {
    // Parsing with exceptions off gives a discarded value for malformed text, and `is_object` is
    // false for it. So bad text, arrays and scalars all give nothing.
    json value = json::parse(body, nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

} // namespace

// Objects here use nlohmann's default `std::map`, so keys are written in sorted order whatever
// order they are listed in.
json CorvaneAddress::toJSON() const {
    return {{"Address", address}, {"Name", name}};
}

json CorvaneChecksums::toJSON() const {
    return {{"MD5", md5}, {"SHA1", sha1}, {"SHA256", sha256}};
}

json CorvaneAttachment::toJSON() const {
    return {{"Checksums", checksums.toJSON()},
            {"ContentID", contentID},
            {"ContentType", contentType},
            {"FileName", fileName},
            {"PartID", partID},
            {"Size", size}};
}

json CorvaneListUnsubscribe::toJSON() const {
    return {
        {"Errors", errors}, {"Header", header}, {"HeaderPost", headerPost}, {"Links", stringArray(links)}};
}

// Bcc, Cc and To are null when absent, while ReplyTo and Tags are always arrays.
json CorvaneMessageSummary::toJSON() const {
    return {{"Attachments", attachments},  {"Bcc", optionalAddresses(bcc)},
            {"Cc", optionalAddresses(cc)}, {"Created", created},
            {"From", from.toJSON()},       {"ID", id},
            {"MessageID", messageID},      {"Read", read},
            {"ReplyTo", arrayOf(replyTo)}, {"Size", size},
            {"Snippet", snippet},          {"Subject", subject},
            {"Tags", stringArray(tags)},   {"To", optionalAddresses(to)},
            {"Username", username}};
}

json CorvaneMessagesResponse::toJSON() const {
    return {{"count", count},
            {"messages", arrayOf(messages)},
            {"messages_count", messagesCount},
            {"messages_unread", messagesUnread},
            {"start", start},
            {"tags", stringArray(tags)},
            {"total", total},
            {"unread", unread}};
}

json CorvaneMessageDetail::toJSON() const {
    return {{"Attachments", arrayOf(attachments)},
            {"Bcc", arrayOf(bcc)},
            {"Cc", arrayOf(cc)},
            {"Date", date},
            {"From", from.toJSON()},
            {"HTML", html},
            {"ID", id},
            {"Inline", arrayOf(inlineParts)},
            {"ListUnsubscribe", listUnsubscribe.toJSON()},
            {"MessageID", messageID},
            {"ReplyTo", arrayOf(replyTo)},
            {"ReturnPath", returnPath},
            {"Size", size},
            {"Subject", subject},
            {"Tags", stringArray(tags)},
            {"Text", text},
            {"To", arrayOf(to)},
            {"Username", username}};
}

json CorvaneInfo::RuntimeStats::toJSON() const {
    return {{"Memory", memory},
            {"MessagesDeleted", messagesDeleted},
            {"SMTPAccepted", smtpAccepted},
            {"SMTPAcceptedSize", smtpAcceptedSize},
            {"SMTPIgnored", smtpIgnored},
            {"SMTPRejected", smtpRejected},
            {"Uptime", uptime}};
}

json CorvaneInfo::toJSON() const {
    // The map starts as an object so that an empty tag map is written as {} rather than null.
    json tagObject = json::object();
    for (const auto& [tag, count] : tags)
        tagObject[tag] = count;
    return {{"Database", database},
            {"DatabaseSize", databaseSize},
            {"LatestVersion", latestVersion},
            {"Messages", messages},
            {"RuntimeStats", runtimeStats.toJSON()},
            {"Tags", std::move(tagObject)},
            {"Unread", unread},
            {"Version", version}};
}

json CorvaneWebUIConfiguration::MessageRelay::toJSON() const {
    return {{"Enabled", enabled},
            {"SMTPServer", smtpServer},
            {"ReturnPath", returnPath},
            {"AllowedRecipients", allowedRecipients},
            {"BlockedRecipients", blockedRecipients},
            {"OverrideFrom", overrideFrom},
            {"PreserveMessageIDs", preserveMessageIDs},
            {"RecipientAllowlist", recipientAllowlist}};
}

json CorvaneWebUIConfiguration::toJSON() const {
    return {{"Label", label},
            {"MessageRelay", messageRelay.toJSON()},
            {"SpamAssassin", spamAssassin},
            {"ChaosEnabled", chaosEnabled},
            {"DuplicatesIgnored", duplicatesIgnored},
            {"HideDeleteAllButton", hideDeleteAllButton}};
}

json CorvaneSendResponse::toJSON() const {
    return {{"ID", id}};
}

json CorvaneErrorResponse::toJSON() const {
    return {{"Error", error}};
}

// The checks short-circuit, so the first member of the wrong type rejects the whole body. Absent
// members stay unset and unknown keys are ignored. For example, {} gives a request with nothing
// set, {"IDs":"x"} gives nothing, and "[]" gives nothing.
std::optional<MessagesUpdateRequest> MessagesUpdateRequest::decode(std::string_view body) {
    auto object = parseObject(body);
    MessagesUpdateRequest request;
    if (!object || !readMember(*object, "IDs", request.ids) || !readMember(*object, "Read", request.read) ||
        !readMember(*object, "Search", request.search))
        return std::nullopt;
    return request;
}

// Only "IDs" is read; a body without it decodes to a request whose `ids` is unset.
std::optional<MessagesDeleteRequest> MessagesDeleteRequest::decode(std::string_view body) {
    auto object = parseObject(body);
    MessagesDeleteRequest request;
    if (!object || !readMember(*object, "IDs", request.ids))
        return std::nullopt;
    return request;
}

// "IDs" is checked before "Tags", and either one having the wrong type rejects the body.
std::optional<TagsSetRequest> TagsSetRequest::decode(std::string_view body) {
    auto object = parseObject(body);
    TagsSetRequest request;
    if (!object || !readMember(*object, "IDs", request.ids) || !readMember(*object, "Tags", request.tags))
        return std::nullopt;
    return request;
}

// "Name" must be a string or absent. When it is absent, `name` stays unset and decoding still
// succeeds.
std::optional<TagRenameRequest> TagRenameRequest::decode(std::string_view body) {
    auto object = parseObject(body);
    TagRenameRequest request;
    if (!object || !readMember(*object, "Name", request.name))
        return std::nullopt;
    return request;
}

} // namespace postlark

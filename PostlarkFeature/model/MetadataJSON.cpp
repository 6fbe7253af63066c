// MetadataJSON.cpp - the metadata.json form of the message records: writer and reader.
#include "model/MetadataJSON.hpp"

#include "text/JSONWriter.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace postlark {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------------
// Writing

namespace {

/// Integral dates within the exact range of a double are written without a fraction (as the
/// reference writer did); everything else in nlohmann's shortest form, which reads back to the
/// same double.
json dateNumber(const Date& date) {
    // Below 2^53 every whole number is exactly a double, so the int64 cast loses nothing. For
    // example, 700000000.0 is written as 700000000 and 700000000.5 stays a float. Negative zero
    // stays a float so its sign survives.
    double seconds = date.secondsSinceReference;
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < exactLimit &&
        !(seconds == 0 && std::signbit(seconds)))
        return json(static_cast<std::int64_t>(seconds));
    return json(seconds);
}

// All three digests go under fixed keys, and checksumsValue requires all three when the object is
// present.
json checksumsJSON(const EmailAttachment::Checksums& checksums) {
    return json{{"md5", checksums.md5}, {"sha1", checksums.sha1}, {"sha256", checksums.sha256}};
}

} // namespace

// Optional members are written only when set. Missing keys and null values read back alike, since
// optionalValue treats both as absent.
json toJSON(const EmailAttachment& attachment) {
    json object = json::object();
    object["id"] = attachment.id.string();
    object["fileName"] = attachment.fileName;
    object["mimeType"] = attachment.mimeType;
    object["size"] = attachment.size;
    // Storage is nested as {"file": {"relativePath": …}}, the one shape storageValue accepts.
    object["storage"] = json{{"file", json{{"relativePath", attachment.storage.relativePath}}}};
    if (attachment.contentID)
        object["contentID"] = *attachment.contentID;
    object["partID"] = attachment.partID;
    if (attachment.disposition)
        object["disposition"] = *attachment.disposition;
    if (attachment.checksums)
        object["checksums"] = checksumsJSON(*attachment.checksums);
    return object;
}

// The optional bodies, size and originalFolder keys are left out when unset. Attachments, headers
// and tags are always written, as an array, object and array, even when empty.
json toJSON(const EmailMessage& message) {
    json object = json::object();
    object["id"] = message.id.string();
    object["folder"] = message.folder;
    object["receivedAt"] = dateNumber(message.receivedAt);
    object["envelopeFrom"] = message.envelopeFrom;
    object["recipients"] = message.recipients;
    object["subject"] = message.subject;
    if (message.htmlBody)
        object["htmlBody"] = *message.htmlBody;
    if (message.textBody)
        object["textBody"] = *message.textBody;
    if (message.bodyPreview)
        object["bodyPreview"] = *message.bodyPreview;
    if (message.plainTextBody)
        object["plainTextBody"] = *message.plainTextBody;
    object["rawDataRelativePath"] = message.rawDataRelativePath;
    if (message.size)
        object["size"] = *message.size;
    json attachments = json::array();
    for (const auto& attachment : message.attachments)
        attachments.push_back(toJSON(attachment));
    object["attachments"] = std::move(attachments);
    json headers = json::object();
    for (const auto& [name, value] : message.headers)
        headers[name] = value;
    object["headers"] = std::move(headers);
    object["isRead"] = message.isRead;
    if (message.originalFolder)
        object["originalFolder"] = *message.originalFolder;
    object["tags"] = message.tags();
    return object;
}

// nlohmann::json objects keep their keys in std::map order, so the output has sorted keys without
// further work.
std::string encodeMetadataJSON(const EmailMessage& message) {
    // Mail text is not always valid UTF-8; invalid bytes become U+FFFD instead of failing the write.
    return JSONWriter::dump(toJSON(message), JSONWriter::Options{.indent = 2});
}

// ---------------------------------------------------------------------------------------------------
// Reading

namespace {

// Messages read as `"size": expected an integer`, naming the key but not its path, so nested
// failures give only the innermost key.
[[noreturn]] void fail(std::string_view key, std::string_view problem) {
    throw RecordDecodingError("\"" + std::string(key) + "\": " + std::string(problem));
}

// A key that is present but null is rejected with its own message, unlike optionalValue, which
// treats null as missing.
const json& requiredValue(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end())
        fail(key, "required key not found");
    if (it->is_null())
        fail(key, "required value is null");
    return *it;
}

/// The value under `key`, or nullptr when the key is missing or null.
const json* optionalValue(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// No conversion is done, so a number or boolean where a string belongs is an error.
std::string stringValue(const json& value, std::string_view key) {
    if (!value.is_string())
        fail(key, "expected a string");
    return value.get<std::string>();
}

bool boolValue(const json& value, std::string_view key) {
    if (!value.is_boolean())
        fail(key, "expected a boolean");
    return value.get<bool>();
}

/// An integer, or a number without fraction that fits, as the reference reader accepted.
std::int64_t int64Value(const json& value, std::string_view key) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(key, "number does not fit a 64-bit integer");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // 2^63 is exactly representable, so this bound excludes everything out of range.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
        fail(key, "number does not fit a 64-bit integer");
    }
    // Booleans, strings, arrays and objects end up here.
    fail(key, "expected an integer");
}

// Any number kind is accepted and turned into a double, so a receivedAt written in integer form
// reads back unchanged.
double doubleValue(const json& value, std::string_view key) {
    if (!value.is_number())
        fail(key, "expected a number");
    return value.get<double>();
}

// A non-string value and a string that UUID::parse rejects both fail under the same key.
UUID uuidValue(const json& value, std::string_view key) {
    auto parsed = UUID::parse(stringValue(value, key));
    if (!parsed)
        fail(key, "not a valid UUID");
    return *parsed;
}

// Every element must be a string. A bad element is reported under the array's key, with no index.
std::vector<std::string> stringArray(const json& value, std::string_view key) {
    if (!value.is_array())
        fail(key, "expected an array");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value)
        texts.push_back(stringValue(element, key));
    return texts;
}

// The argument is only checked and returned as given, so callers keep references into the parsed
// document.
const json& objectValue(const json& value, std::string_view key) {
    if (!value.is_object())
        fail(key, "expected an object");
    return value;
}

// Missing or null gives nullopt, but a present value of the wrong type still throws.
std::optional<std::string> optionalString(const json& object, std::string_view key) {
    if (const json* value = optionalValue(object, key))
        return stringValue(*value, key);
    return std::nullopt;
}

// Keys other than "file" are ignored. This error has no key prefix because it does not go through
// fail.
EmailAttachment::Storage storageValue(const json& value) {
    const json& object = objectValue(value, "storage");
    // Only keys that name an alternative count; "file" is the only one.
    if (!object.contains("file"))
        throw RecordDecodingError("Invalid number of keys found, expected one.");
    const json& file = objectValue(requiredValue(object, "file"), "file");
    return EmailAttachment::Storage::file(stringValue(requiredValue(file, "relativePath"), "relativePath"));
}

EmailAttachment::Checksums checksumsValue(const json& value) {
    const json& object = objectValue(value, "checksums");
    return EmailAttachment::Checksums{stringValue(requiredValue(object, "md5"), "md5"),
                                      stringValue(requiredValue(object, "sha1"), "sha1"),
                                      stringValue(requiredValue(object, "sha256"), "sha256")};
}

} // namespace

// Fields are read in a fixed order, and the first bad one throws, so a record with several faults
// reports only the earliest. partID is optional here even though the writer always emits it.
EmailAttachment attachmentFromJSON(const json& value) {
    const json& object = objectValue(value, "attachment");
    UUID id = uuidValue(requiredValue(object, "id"), "id");
    std::string fileName = stringValue(requiredValue(object, "fileName"), "fileName");
    std::string mimeType = stringValue(requiredValue(object, "mimeType"), "mimeType");
    std::int64_t size = int64Value(requiredValue(object, "size"), "size");
    auto storage = storageValue(requiredValue(object, "storage"));
    auto contentID = optionalString(object, "contentID");
    auto partID = optionalString(object, "partID");
    auto disposition = optionalString(object, "disposition");
    std::optional<EmailAttachment::Checksums> checksums;
    if (const json* checksumsObject = optionalValue(object, "checksums"))
        checksums = checksumsValue(*checksumsObject);
    return EmailAttachment(id, std::move(fileName), std::move(mimeType), size, std::move(storage),
                           std::move(contentID), std::move(partID), std::move(disposition),
                           std::move(checksums));
}

// Required keys: id, folder, receivedAt, envelopeFrom, recipients, subject, rawDataRelativePath,
// attachments and headers. Each present value is type-checked even when the key is optional.
EmailMessage messageFromJSON(const json& value) {
    const json& object = objectValue(value, "message");
    UUID id = uuidValue(requiredValue(object, "id"), "id");
    std::string folder = stringValue(requiredValue(object, "folder"), "folder");
    Date receivedAt{doubleValue(requiredValue(object, "receivedAt"), "receivedAt")};
    std::string envelopeFrom = stringValue(requiredValue(object, "envelopeFrom"), "envelopeFrom");
    auto recipients = stringArray(requiredValue(object, "recipients"), "recipients");
    std::string subject = stringValue(requiredValue(object, "subject"), "subject");
    auto htmlBody = optionalString(object, "htmlBody");
    auto textBody = optionalString(object, "textBody");
    auto bodyPreview = optionalString(object, "bodyPreview");
    auto plainTextBody = optionalString(object, "plainTextBody");
    std::string rawDataRelativePath =
        stringValue(requiredValue(object, "rawDataRelativePath"), "rawDataRelativePath");
    std::optional<std::int64_t> size;
    if (const json* sizeValue = optionalValue(object, "size"))
        size = int64Value(*sizeValue, "size");

    // Each element goes through attachmentFromJSON, so a non-object element fails under the key
    // "attachment".
    const json& attachmentArray = requiredValue(object, "attachments");
    if (!attachmentArray.is_array())
        fail("attachments", "expected an array");
    std::vector<EmailAttachment> attachments;
    attachments.reserve(attachmentArray.size());
    for (const auto& element : attachmentArray)
        attachments.push_back(attachmentFromJSON(element));

    // Each header value must be a string. A failure names "headers", not the header's own name.
    const json& headerObject = objectValue(requiredValue(object, "headers"), "headers");
    HeaderMap headers;
    headers.reserve(headerObject.size());
    for (const auto& [name, headerValue] : headerObject.items())
        headers.emplace(name, stringValue(headerValue, "headers"));

    // A record without isRead or tags, or with them null, reads as unread and untagged instead of
    // failing.
    bool isRead = false;
    if (const json* readValue = optionalValue(object, "isRead"))
        isRead = boolValue(*readValue, "isRead");
    auto originalFolder = optionalString(object, "originalFolder");
    std::vector<std::string> tags;
    if (const json* tagsValue = optionalValue(object, "tags"))
        tags = stringArray(*tagsValue, "tags");

    return EmailMessage(id, std::move(folder), receivedAt, std::move(envelopeFrom), std::move(recipients),
                        std::move(subject), std::move(htmlBody), std::move(textBody), std::move(bodyPreview),
                        std::move(plainTextBody), std::move(rawDataRelativePath), size,
                        std::move(attachments), std::move(headers), isRead, std::move(originalFolder),
                        std::move(tags));
}

// Parse errors are rethrown as RecordDecodingError, so callers catch a single exception type.
// Errors from messageFromJSON already have that type.
EmailMessage decodeMetadataJSON(std::string_view text) {
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        throw RecordDecodingError(std::string("not valid JSON: ") + error.what());
    }
    return messageFromJSON(document);
}

} // namespace postlark

// EmailMessage.cpp - the records of captured mail and their metadata.json form.
#include "model/EmailMessage.hpp"

#include "model/MessageTags.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"

#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace postlark {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------------
// Records

EmailAttachment::EmailAttachment(UUID id, std::string fileName, std::string mimeType, std::int64_t size,
                                 Storage storage, std::optional<std::string> contentID,
                                 std::optional<std::string> partID, std::optional<std::string> disposition,
                                 std::optional<Checksums> checksums)
    : id(id), fileName(std::move(fileName)), mimeType(std::move(mimeType)), size(size),
      storage(std::move(storage)), contentID(std::move(contentID)),
      partID(partID ? std::move(*partID) : id.string()), disposition(std::move(disposition)),
      checksums(std::move(checksums)) {}

bool EmailAttachment::isInline() const {
    if (disposition) {
        // ASCII folding suffices: no other character lower-cases into these two words.
        const std::string lowered = CaseFolding::asciiLowercased(*disposition);
        if (lowered == "inline")
            return true;
        if (lowered == "attachment")
            return false;
    }
    return contentID.has_value();
}

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

std::string lowerHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace

namespace {

/// The lower-case hex digests of `bytes` by each of `algorithms`, fed chunk by chunk so that a large
/// attachment is read from memory once.
template <std::size_t N>
std::array<std::string, N> hexDigests(const std::array<const EVP_MD*, N>& algorithms,
                                      std::string_view bytes) {
    std::array<DigestContext, N> contexts;
    for (std::size_t i = 0; i < N; ++i) {
        contexts[i].reset(EVP_MD_CTX_new());
        if (!contexts[i] || EVP_DigestInit_ex(contexts[i].get(), algorithms[i], nullptr) != 1)
            throw std::runtime_error("cannot initialise message digest");
    }
    constexpr std::size_t chunkSize = 64 * 1024;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunkSize) {
        auto chunk = bytes.substr(offset, chunkSize);
        for (auto& context : contexts)
            if (EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) != 1)
                throw std::runtime_error("cannot update message digest");
    }
    std::array<std::string, N> hex;
    for (std::size_t i = 0; i < N; ++i) {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(contexts[i].get(), digest.data(), &length) != 1)
            throw std::runtime_error("cannot finish message digest");
        hex[i] = lowerHex(digest.data(), length);
    }
    return hex;
}

} // namespace

EmailAttachment::Checksums EmailAttachment::Checksums::compute(std::string_view bytes) {
    // MD5 takes about as long as SHA-1 and SHA-256 together, so for a large attachment it runs on a
    // helper thread beside them; without a thread to spare, one thread does all three.
    constexpr std::size_t parallelThreshold = 256 * 1024;
    if (bytes.size() >= parallelThreshold) {
        std::array<std::string, 1> md5;
        std::exception_ptr md5Error;
        std::thread helper;
        try {
            helper = std::thread([&] {
                try {
                    md5 = hexDigests<1>({EVP_md5()}, bytes);
                } catch (...) {
                    md5Error = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
        if (helper.joinable()) {
            std::array<std::string, 2> sha;
            try {
                sha = hexDigests<2>({EVP_sha1(), EVP_sha256()}, bytes);
            } catch (...) {
                helper.join();
                throw;
            }
            helper.join();
            if (md5Error)
                std::rethrow_exception(md5Error);
            return Checksums{std::move(md5[0]), std::move(sha[0]), std::move(sha[1])};
        }
    }
    auto hex = hexDigests<3>({EVP_md5(), EVP_sha1(), EVP_sha256()}, bytes);
    return Checksums{std::move(hex[0]), std::move(hex[1]), std::move(hex[2])};
}

EmailMessage::EmailMessage(UUID id, std::string folder, Date receivedAt, std::string envelopeFrom,
                           std::vector<std::string> recipients, std::string subject,
                           std::optional<std::string> htmlBody, std::optional<std::string> textBody,
                           std::optional<std::string> bodyPreview, std::optional<std::string> plainTextBody,
                           std::string rawDataRelativePath, std::optional<std::int64_t> size,
                           std::vector<EmailAttachment> attachments,
                           std::map<std::string, std::string> headers, bool isRead,
                           std::optional<std::string> originalFolder, std::vector<std::string> tags)
    : id(id), folder(std::move(folder)), receivedAt(receivedAt), envelopeFrom(std::move(envelopeFrom)),
      recipients(std::move(recipients)), subject(std::move(subject)), htmlBody(std::move(htmlBody)),
      textBody(std::move(textBody)), bodyPreview(std::move(bodyPreview)),
      plainTextBody(std::move(plainTextBody)), rawDataRelativePath(std::move(rawDataRelativePath)),
      size(size), attachments(std::move(attachments)), headers(std::move(headers)), isRead(isRead),
      originalFolder(std::move(originalFolder)), storedTags_(MessageTags::normalizeTags(tags)) {}

void EmailMessage::setTags(std::vector<std::string> tags) {
    storedTags_ = MessageTags::normalizeTags(tags);
}

// ---------------------------------------------------------------------------------------------------
// Writing

namespace {

/// Integral dates within the exact range of a double are written without a fraction (as the
/// reference writer did); everything else in nlohmann's shortest form, which reads back to the
/// same double.
json dateNumber(const Date& date) {
    double seconds = date.secondsSinceReference;
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < exactLimit &&
        !(seconds == 0 && std::signbit(seconds)))
        return json(static_cast<std::int64_t>(seconds));
    return json(seconds);
}

json checksumsJSON(const EmailAttachment::Checksums& checksums) {
    return json{{"md5", checksums.md5}, {"sha1", checksums.sha1}, {"sha256", checksums.sha256}};
}

} // namespace

json toJSON(const EmailAttachment& attachment) {
    json object = json::object();
    object["id"] = attachment.id.string();
    object["fileName"] = attachment.fileName;
    object["mimeType"] = attachment.mimeType;
    object["size"] = attachment.size;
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

namespace {

/// Writes a JSON value exactly as `dump(2, ' ', false, error_handler_t::replace)` does, with a
/// faster path for the strings that are valid UTF-8 (every text the parser makes): a message body of
/// a megabyte is copied in runs between the few characters that need an escape, instead of being
/// decoded code point by code point. Numbers and strings with invalid bytes are left to the library.
class PrettyJSONWriter {
public:
    explicit PrettyJSONWriter(std::string& out) : out_(out) {}

    void write(const json& value, std::size_t indent) {
        switch (value.type()) {
        case json::value_t::object:
            writeObject(value, indent);
            return;
        case json::value_t::array:
            writeArray(value, indent);
            return;
        case json::value_t::string:
            writeEscaped(value.get_ref<const std::string&>());
            return;
        case json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return;
        case json::value_t::null:
            out_ += "null";
            return;
        default:
            out_ += value.dump(2, ' ', false, json::error_handler_t::replace);
            return;
        }
    }

    /// The total length of the strings (keys included), a lower bound of the output's size.
    static std::size_t stringBytes(const json& value) {
        std::size_t total = 0;
        if (value.is_string()) {
            total += value.get_ref<const std::string&>().size();
        } else if (value.is_object()) {
            for (const auto& [key, element] : value.items())
                total += key.size() + stringBytes(element);
        } else if (value.is_array()) {
            for (const auto& element : value)
                total += stringBytes(element);
        }
        return total;
    }

private:
    std::string& out_;

    /// The first position at or after `pos` whose byte needs an escape (a control character, '"' or
    /// '\\'), or the end; eight bytes are tested at a time.
    static std::size_t plainRunEnd(std::string_view text, std::size_t pos) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        auto hasZeroByte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
        for (; pos + 8 <= text.size(); pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, sizeof word);
            // A byte below 0x20 is one whose top three bits are all clear.
            if (hasZeroByte(word & (0xE0 * ones)) | hasZeroByte(word ^ ('"' * ones)) |
                hasZeroByte(word ^ ('\\' * ones)))
                break;
        }
        for (; pos < text.size(); ++pos) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c < 0x20 || c == '"' || c == '\\')
                break;
        }
        return pos;
    }

    void newline(std::size_t indent) {
        out_ += '\n';
        out_.append(indent, ' ');
    }

    void writeObject(const json& value, std::size_t indent) {
        if (value.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!first)
                out_ += ',';
            first = false;
            newline(indent + 2);
            writeEscaped(key);
            out_ += ": ";
            write(element, indent + 2);
        }
        newline(indent);
        out_ += '}';
    }

    void writeArray(const json& value, std::size_t indent) {
        if (value.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out_ += ',';
            first = false;
            newline(indent + 2);
            write(element, indent + 2);
        }
        newline(indent);
        out_ += ']';
    }

    /// A quoted, escaped string.
    void writeEscaped(std::string_view text) {
        if (!UTF8::isValid(text)) {
            out_ += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
            return;
        }
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t copied = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            i = plainRunEnd(text, i);
            if (i == text.size())
                break;
            const auto c = static_cast<unsigned char>(text[i]);
            out_.append(text.substr(copied, i - copied));
            copied = i + 1;
            out_ += '\\';
            switch (c) {
            case '"':
                out_ += '"';
                break;
            case '\\':
                out_ += '\\';
                break;
            case '\b':
                out_ += 'b';
                break;
            case '\t':
                out_ += 't';
                break;
            case '\n':
                out_ += 'n';
                break;
            case '\f':
                out_ += 'f';
                break;
            case '\r':
                out_ += 'r';
                break;
            default:
                out_ += "u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0x0F];
                break;
            }
        }
        out_.append(text.substr(copied));
        out_ += '"';
    }
};

} // namespace

std::string encodeMetadataJSON(const EmailMessage& message) {
    // Mail text is not always valid UTF-8; invalid bytes become U+FFFD instead of failing the write.
    const json document = toJSON(message);
    std::string out;
    // Escapes and layout rarely add more than a few percent to the strings' own size.
    const std::size_t strings = PrettyJSONWriter::stringBytes(document);
    out.reserve(strings + strings / 16 + 4096);
    PrettyJSONWriter(out).write(document, 0);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Reading

namespace {

[[noreturn]] void fail(std::string_view key, std::string_view problem) {
    throw RecordDecodingError("\"" + std::string(key) + "\": " + std::string(problem));
}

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
    fail(key, "expected an integer");
}

double doubleValue(const json& value, std::string_view key) {
    if (!value.is_number())
        fail(key, "expected a number");
    return value.get<double>();
}

UUID uuidValue(const json& value, std::string_view key) {
    auto parsed = UUID::parse(stringValue(value, key));
    if (!parsed)
        fail(key, "not a valid UUID");
    return *parsed;
}

std::vector<std::string> stringArray(const json& value, std::string_view key) {
    if (!value.is_array())
        fail(key, "expected an array");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value)
        texts.push_back(stringValue(element, key));
    return texts;
}

const json& objectValue(const json& value, std::string_view key) {
    if (!value.is_object())
        fail(key, "expected an object");
    return value;
}

std::optional<std::string> optionalString(const json& object, std::string_view key) {
    if (const json* value = optionalValue(object, key))
        return stringValue(*value, key);
    return std::nullopt;
}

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

    const json& attachmentArray = requiredValue(object, "attachments");
    if (!attachmentArray.is_array())
        fail("attachments", "expected an array");
    std::vector<EmailAttachment> attachments;
    attachments.reserve(attachmentArray.size());
    for (const auto& element : attachmentArray)
        attachments.push_back(attachmentFromJSON(element));

    const json& headerObject = objectValue(requiredValue(object, "headers"), "headers");
    std::map<std::string, std::string> headers;
    for (const auto& [name, headerValue] : headerObject.items())
        headers.emplace(name, stringValue(headerValue, "headers"));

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

EmailMessage decodeMetadataJSON(std::string_view text) {
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        throw RecordDecodingError(std::string("not valid JSON: ") + error.what());
    }
    return messageFromJSON(document);
}

// ---------------------------------------------------------------------------------------------------
// Hashing: the same fields as equality.

namespace {

class Hasher {
public:
    void add(std::size_t value) { state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
    void add(std::string_view text) { add(std::hash<std::string_view>{}(text)); }
    void add(bool flag) { add(static_cast<std::size_t>(flag ? 1 : 2)); }
    void add(std::int64_t number) { add(std::hash<std::int64_t>{}(number)); }
    // std::hash<double> maps 0.0 and -0.0 alike, matching equality.
    void add(double number) { add(std::hash<double>{}(number)); }
    void add(const UUID& id) { add(std::hash<UUID>{}(id)); }
    template <class T> void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value)
            add(*value);
    }
    void add(const std::optional<std::string>& value) {
        add(value.has_value());
        if (value)
            add(std::string_view(*value));
    }
    void add(const std::vector<std::string>& texts) {
        add(texts.size());
        for (const auto& text : texts)
            add(std::string_view(text));
    }
    std::size_t value() const { return state_; }

private:
    std::size_t state_ = 0xcbf29ce484222325ULL;
};

} // namespace

std::size_t hashValue(const EmailAttachment& attachment) {
    Hasher hasher;
    hasher.add(attachment.id);
    hasher.add(std::string_view(attachment.fileName));
    hasher.add(std::string_view(attachment.mimeType));
    hasher.add(attachment.size);
    hasher.add(std::string_view(attachment.storage.relativePath));
    hasher.add(attachment.contentID);
    hasher.add(std::string_view(attachment.partID));
    hasher.add(attachment.disposition);
    hasher.add(attachment.checksums.has_value());
    if (attachment.checksums) {
        hasher.add(std::string_view(attachment.checksums->md5));
        hasher.add(std::string_view(attachment.checksums->sha1));
        hasher.add(std::string_view(attachment.checksums->sha256));
    }
    return hasher.value();
}

std::size_t hashValue(const EmailMessage& message) {
    Hasher hasher;
    hasher.add(message.id);
    hasher.add(std::string_view(message.folder));
    hasher.add(message.receivedAt.secondsSinceReference);
    hasher.add(std::string_view(message.envelopeFrom));
    hasher.add(message.recipients);
    hasher.add(std::string_view(message.subject));
    hasher.add(message.htmlBody);
    hasher.add(message.textBody);
    hasher.add(message.bodyPreview);
    hasher.add(message.plainTextBody);
    hasher.add(std::string_view(message.rawDataRelativePath));
    hasher.add(message.size);
    hasher.add(message.attachments.size());
    for (const auto& attachment : message.attachments)
        hasher.add(hashValue(attachment));
    hasher.add(message.headers.size());
    for (const auto& [name, value] : message.headers) {
        hasher.add(std::string_view(name));
        hasher.add(std::string_view(value));
    }
    hasher.add(message.isRead);
    hasher.add(message.originalFolder);
    hasher.add(message.tags());
    return hasher.value();
}

} // namespace postlark

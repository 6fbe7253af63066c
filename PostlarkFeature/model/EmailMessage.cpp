// EmailMessage.cpp - the records of captured mail: construction, tag normalisation, hashing.
#include "model/EmailMessage.hpp"

#include "model/MessageTags.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <functional>
#include <utility>

namespace postlark {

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

// A disposition other than these two, such as "form-data", falls through to the content-ID test,
// as does a missing one.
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

// Tags are normalised on the way in, so each constructed record meets tags()'s promise; the
// default constructor leaves an empty list.
EmailMessage::EmailMessage(UUID id, std::string folder, Date receivedAt, std::string envelopeFrom,
                           std::vector<std::string> recipients, std::string subject,
                           std::optional<std::string> htmlBody, std::optional<std::string> textBody,
                           std::optional<std::string> bodyPreview, std::optional<std::string> plainTextBody,
                           std::string rawDataRelativePath, std::optional<std::int64_t> size,
                           std::vector<EmailAttachment> attachments, HeaderMap headers, bool isRead,
                           std::optional<std::string> originalFolder, std::vector<std::string> tags)
    : id(id), folder(std::move(folder)), receivedAt(receivedAt), envelopeFrom(std::move(envelopeFrom)),
      recipients(std::move(recipients)), subject(std::move(subject)), htmlBody(std::move(htmlBody)),
      textBody(std::move(textBody)), bodyPreview(std::move(bodyPreview)),
      plainTextBody(std::move(plainTextBody)), rawDataRelativePath(std::move(rawDataRelativePath)),
      size(size), attachments(std::move(attachments)), headers(std::move(headers)), isRead(isRead),
      originalFolder(std::move(originalFolder)), storedTags_(MessageTags::normalizeTags(tags)) {}

// Same normalisation as the constructor; the list is reachable only through tags() and setTags,
// which keeps it normalised.
void EmailMessage::setTags(std::vector<std::string> tags) {
    storedTags_ = MessageTags::normalizeTags(tags);
}

const std::string& EmailMessage::shownSender() const {
    // The first From in the headers' iteration order decides. If it is blank, envelopeFrom is
    // returned without looking at later From headers. The result refers into this message and
    // lives as long as it does.
    for (const auto& [name, value] : headers) {
        if (!CaseFolding::equalIgnoringCase(name, "From"))
            continue;
        // A From of only blanks names nobody, as a missing one does.
        return UnicodeSets::allOf(value, &UnicodeSets::isWhitespaceOrNewline) ? envelopeFrom : value;
    }
    return envelopeFrom;
}

// ---------------------------------------------------------------------------------------------------
// Hashing: the same fields as equality.

namespace {

class Hasher {
public:
    // Each value is folded into the running state with shifts, so the result depends on the order
    // of calls.
    void add(std::size_t value) { state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
    void add(std::string_view text) { add(std::hash<std::string_view>{}(text)); }
    // false and true add the distinct values 2 and 1.
    void add(bool flag) { add(static_cast<std::size_t>(flag ? 1 : 2)); }
    void add(std::int64_t number) { add(std::hash<std::int64_t>{}(number)); }
    // std::hash<double> maps 0.0 and -0.0 alike, matching equality.
    void add(double number) { add(std::hash<double>{}(number)); }
    void add(const UUID& id) { add(std::hash<UUID>{}(id)); }
    // The presence flag comes first, so an absent value and a present default value (such as 0)
    // hash differently.
    template <class T> void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value)
            add(*value);
    }
    // This non-template overload is chosen over the template for optional strings and hashes them
    // as string views, with the same presence flag.
    void add(const std::optional<std::string>& value) {
        add(value.has_value());
        if (value)
            add(std::string_view(*value));
    }
    // The count comes first, so the split of the texts shapes the hash: {"ab"} and {"a", "b"} feed
    // different sequences.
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

// Hashes the fields that defaulted == compares: storage by its path, then checksum presence and
// the three digests. Equal attachments therefore hash alike.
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
    // The date goes in as its double, the one field its defaulted == compares.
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
    // The count comes first, then each attachment's own hash in list order.
    hasher.add(message.attachments.size());
    for (const auto& attachment : message.attachments)
        hasher.add(hashValue(attachment));
    hasher.add(message.headers.size());
    // Each header adds its name, then its value, in HeaderMap's iteration order.
    for (const auto& [name, value] : message.headers) {
        hasher.add(std::string_view(name));
        hasher.add(std::string_view(value));
    }
    hasher.add(message.isRead);
    hasher.add(message.originalFolder);
    // tags() is the normalised stored list, the same member that == compares.
    hasher.add(message.tags());
    return hasher.value();
}

} // namespace postlark

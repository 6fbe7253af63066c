// EmailMessage.hpp - the records of captured mail: message, attachment, mailbox.
#pragma once

#include "model/Date.hpp"
#include "model/HeaderMap.hpp"
#include "model/RecordDecodingError.hpp"
#include "model/UUID.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The Trash folder; every test of whether something is in the Trash compares with it exactly.
inline constexpr std::string_view trashFolderName = ".Trash";

/// One stored attachment of a captured message.
struct EmailAttachment {
    /// Where the attachment's bytes lie; the only alternative is a file below the store root.
    struct Storage {
        std::string relativePath;
        static Storage file(std::string relativePath) { return Storage{std::move(relativePath)}; }
        friend bool operator==(const Storage&, const Storage&) = default;
    };

    /// Digests of the stored content, lower-case hexadecimal.
    struct Checksums {
        std::string md5;
        std::string sha1;
        std::string sha256;
        /// MD5, SHA-1 and SHA-256 over the complete content.
        static Checksums compute(std::string_view bytes);
        friend bool operator==(const Checksums&, const Checksums&) = default;
    };

    UUID id;
    std::string fileName;
    std::string mimeType;
    std::int64_t size = 0;
    Storage storage;
    std::optional<std::string> contentID;
    std::string partID;
    std::optional<std::string> disposition;
    std::optional<Checksums> checksums;

    EmailAttachment() = default;
    /// `partID` absent stores the upper-case text of `id`.
    EmailAttachment(UUID id, std::string fileName, std::string mimeType, std::int64_t size, Storage storage,
                    std::optional<std::string> contentID, std::optional<std::string> partID,
                    std::optional<std::string> disposition, std::optional<Checksums> checksums);

    /// Inline by disposition ("inline" / "attachment", ignoring case), else by having a content ID.
    bool isInline() const;

    friend bool operator==(const EmailAttachment&, const EmailAttachment&) = default;
};

/// One captured message; its JSON form is the store's metadata.json.
struct EmailMessage {
    UUID id;
    std::string folder;
    Date receivedAt;
    std::string envelopeFrom;
    std::vector<std::string> recipients;
    std::string subject;
    std::optional<std::string> htmlBody;
    std::optional<std::string> textBody;
    std::optional<std::string> bodyPreview;
    std::optional<std::string> plainTextBody;
    std::string rawDataRelativePath;
    std::optional<std::int64_t> size;
    std::vector<EmailAttachment> attachments;
    HeaderMap headers;
    bool isRead = false;
    std::optional<std::string> originalFolder;

    EmailMessage() = default;
    /// All seventeen values in declared order; the tag list is normalised.
    EmailMessage(UUID id, std::string folder, Date receivedAt, std::string envelopeFrom,
                 std::vector<std::string> recipients, std::string subject, std::optional<std::string> htmlBody,
                 std::optional<std::string> textBody, std::optional<std::string> bodyPreview,
                 std::optional<std::string> plainTextBody, std::string rawDataRelativePath,
                 std::optional<std::int64_t> size, std::vector<EmailAttachment> attachments,
                 HeaderMap headers, bool isRead, std::optional<std::string> originalFolder,
                 std::vector<std::string> tags);

    /// The stored tags: always normalised, de-duplicated and sorted.
    const std::vector<std::string>& tags() const { return storedTags_; }
    /// Stores the normalised form of `tags`.
    void setTags(std::vector<std::string> tags);

    bool isInTrash() const { return folder == trashFolderName; }

    /// Who sent it, as the list and the detail show it: the value of the From header (its name
    /// compared ignoring case), or `envelopeFrom` when there is none or it holds only white space
    /// (the parser trims a value of blanks to nothing, so that covers an empty one too).
    const std::string& shownSender() const;

    friend bool operator==(const EmailMessage&, const EmailMessage&) = default;

private:
    std::vector<std::string> storedTags_;
};

/// Records are shared between the store's index and its callers; nobody changes a shared record.
using MessagePtr = std::shared_ptr<const EmailMessage>;

/// A mailbox as the store lists it; never written to disk.
struct Mailbox {
    std::string name;
    std::vector<MessagePtr> messages;

    bool isTrash() const { return name == trashFolderName; }
    /// "Trash" for the Trash, the name itself otherwise.
    std::string displayName() const { return isTrash() ? std::string("Trash") : name; }

    /// Equal when the names are equal and the messages are equal one by one, by value.
    friend bool operator==(const Mailbox& a, const Mailbox& b) {
        if (a.name != b.name || a.messages.size() != b.messages.size())
            return false;
        for (std::size_t i = 0; i < a.messages.size(); ++i) {
            const MessagePtr& x = a.messages[i];
            const MessagePtr& y = b.messages[i];
            if (x != y && (!x || !y || *x != *y))
                return false;
        }
        return true;
    }
};

std::size_t hashValue(const EmailAttachment& attachment);
std::size_t hashValue(const EmailMessage& message);
inline std::size_t hashValue(const Mailbox& mailbox) {
    std::size_t hash = std::hash<std::string>()(mailbox.name);
    for (const MessagePtr& message : mailbox.messages)
        hash = hash * 1000003u ^ (message ? hashValue(*message) : 0u);
    return hash;
}

} // namespace postlark

// The metadata.json form lives in its own file; it stays reachable through this header.
#include "model/MetadataJSON.hpp"

template <> struct std::hash<postlark::EmailMessage> {
    std::size_t operator()(const postlark::EmailMessage& m) const noexcept { return postlark::hashValue(m); }
};
template <> struct std::hash<postlark::Mailbox> {
    std::size_t operator()(const postlark::Mailbox& m) const noexcept { return postlark::hashValue(m); }
};
template <> struct std::hash<postlark::EmailAttachment> {
    std::size_t operator()(const postlark::EmailAttachment& a) const noexcept { return postlark::hashValue(a); }
};

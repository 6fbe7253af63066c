// CorvaneRecords.hpp - the JSON answers and request bodies of the compatibility routes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

// The answer records are plain values built member-wise for one response. Their toJSON() writes
// every member under its Corvane key, lists without entries as [] and maps as {}; the only null
// values are the absent To, Cc and Bcc of a summary. Member order on the wire comes from the
// writers, which sort keys. toJSON() throws nothing but allocation failures.

/// One mailbox of an address field.
struct CorvaneAddress {
    std::string name;
    std::string address;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneAddress&, const CorvaneAddress&) = default;
};

/// The digests of one attachment's content, lower-case hexadecimal (all empty when unknown).
struct CorvaneChecksums {
    std::string md5;
    std::string sha1;
    std::string sha256;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneChecksums&, const CorvaneChecksums&) = default;
};

/// One attachment or inline part of a message.
struct CorvaneAttachment {
    CorvaneChecksums checksums;
    std::string contentID;
    std::string contentType;
    std::string fileName;
    std::string partID;
    std::int64_t size = 0;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneAttachment&, const CorvaneAttachment&) = default;
};

/// The List-Unsubscribe information of a message.
struct CorvaneListUnsubscribe {
    std::string errors;
    std::string header;
    std::string headerPost;
    std::vector<std::string> links;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneListUnsubscribe&, const CorvaneListUnsubscribe&) = default;
};

/// The address and identity fields shared by summaries and details; never encoded.
struct CorvaneEnvelope {
    CorvaneAddress from;
    std::vector<CorvaneAddress> to;
    std::vector<CorvaneAddress> cc;
    std::vector<CorvaneAddress> bcc;
    std::vector<CorvaneAddress> replyTo;
    std::string messageID;
    std::string returnPath;
    std::string username;
    std::vector<std::string> tags;

    friend bool operator==(const CorvaneEnvelope&, const CorvaneEnvelope&) = default;
};

/// One message of a list page. `to`, `cc` and `bcc` are absent rather than empty.
struct CorvaneMessageSummary {
    std::int64_t attachments = 0;
    std::optional<std::vector<CorvaneAddress>> bcc;
    std::optional<std::vector<CorvaneAddress>> cc;
    std::string created;
    CorvaneAddress from;
    std::string id;
    std::string messageID;
    bool read = false;
    std::vector<CorvaneAddress> replyTo;
    std::int64_t size = 0;
    std::string snippet;
    std::string subject;
    std::vector<std::string> tags;
    std::optional<std::vector<CorvaneAddress>> to;
    std::string username;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneMessageSummary&, const CorvaneMessageSummary&) = default;
};

/// One page of a message list or search; the four totals are filled by the route.
struct CorvaneMessagesResponse {
    std::int64_t count = 0;
    std::vector<CorvaneMessageSummary> messages;
    std::int64_t messagesCount = 0;
    std::int64_t messagesUnread = 0;
    std::int64_t start = 0;
    std::vector<std::string> tags;
    std::int64_t total = 0;
    std::int64_t unread = 0;

    nlohmann::json toJSON() const;
};

/// One whole message; every list is written, empty or not.
struct CorvaneMessageDetail {
    std::vector<CorvaneAttachment> attachments;
    std::vector<CorvaneAddress> bcc;
    std::vector<CorvaneAddress> cc;
    std::string date;
    CorvaneAddress from;
    std::string html;
    std::string id;
    std::vector<CorvaneAttachment> inlineParts; ///< "Inline"
    CorvaneListUnsubscribe listUnsubscribe;
    std::string messageID;
    std::vector<CorvaneAddress> replyTo;
    std::string returnPath;
    std::int64_t size = 0;
    std::string subject;
    std::vector<std::string> tags;
    std::string text;
    std::vector<CorvaneAddress> to;
    std::string username;

    nlohmann::json toJSON() const;
    friend bool operator==(const CorvaneMessageDetail&, const CorvaneMessageDetail&) = default;
};

/// The answer of the info route.
struct CorvaneInfo {
    struct RuntimeStats {
        std::int64_t memory = 0;
        std::int64_t messagesDeleted = 0;
        std::int64_t smtpAccepted = 0;
        std::int64_t smtpAcceptedSize = 0;
        std::int64_t smtpIgnored = 0;
        std::int64_t smtpRejected = 0;
        std::int64_t uptime = 0;

        nlohmann::json toJSON() const;
    };

    std::string database;
    std::int64_t databaseSize = 0;
    std::string latestVersion;
    std::int64_t messages = 0;
    RuntimeStats runtimeStats;
    std::map<std::string, std::int64_t> tags;
    std::int64_t unread = 0;
    std::string version;

    nlohmann::json toJSON() const;
};

/// The answer of the web UI configuration route.
struct CorvaneWebUIConfiguration {
    struct MessageRelay {
        bool enabled = false;
        std::string smtpServer;
        std::string returnPath;
        std::string allowedRecipients;
        std::string blockedRecipients;
        std::string overrideFrom;
        bool preserveMessageIDs = false;
        std::string recipientAllowlist;

        nlohmann::json toJSON() const;
    };

    std::string label;
    MessageRelay messageRelay;
    bool spamAssassin = false;
    bool chaosEnabled = false;
    bool duplicatesIgnored = false;
    bool hideDeleteAllButton = false;

    nlohmann::json toJSON() const;
};

/// The success answer of the send route.
struct CorvaneSendResponse {
    std::string id;

    nlohmann::json toJSON() const;
};

/// The JSON error answer of the send route.
struct CorvaneErrorResponse {
    std::string error;

    nlohmann::json toJSON() const;
};

// Request bodies. decode() parses strict JSON whose top level is an object and reads its keys
// exactly (case-sensitive): a missing key or null leaves the field absent, any other value of the
// wrong type fails the whole decode (nothing), unknown keys are ignored and nothing is trimmed or
// checked. It never throws.

/// PUT messages: change the read state of messages.
struct MessagesUpdateRequest {
    std::optional<std::vector<std::string>> ids;
    std::optional<bool> read;
    std::optional<std::string> search;

    static std::optional<MessagesUpdateRequest> decode(std::string_view body);
    friend bool operator==(const MessagesUpdateRequest&, const MessagesUpdateRequest&) = default;
};

/// DELETE messages: delete messages.
struct MessagesDeleteRequest {
    std::optional<std::vector<std::string>> ids;

    static std::optional<MessagesDeleteRequest> decode(std::string_view body);
    friend bool operator==(const MessagesDeleteRequest&, const MessagesDeleteRequest&) = default;
};

/// PUT tags: set the tags of messages.
struct TagsSetRequest {
    std::optional<std::vector<std::string>> ids;
    std::optional<std::vector<std::string>> tags;

    static std::optional<TagsSetRequest> decode(std::string_view body);
    friend bool operator==(const TagsSetRequest&, const TagsSetRequest&) = default;
};

/// PUT tags/<name>: rename one tag.
struct TagRenameRequest {
    std::optional<std::string> name;

    static std::optional<TagRenameRequest> decode(std::string_view body);
    friend bool operator==(const TagRenameRequest&, const TagRenameRequest&) = default;
};

} // namespace postlark

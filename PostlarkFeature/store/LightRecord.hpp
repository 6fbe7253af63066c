// LightRecord.hpp - the store's in-memory form of a message: its record without the three bodies.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/MessageFile.hpp"
#include "store/SearchTextCache.hpp"
#include "store/SearchTextFile.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Makes and reads the light records that the store's index holds and its listings hand out: a
/// `MessagePtr` whose `htmlBody`, `textBody` and `plainTextBody` are absent, while every other field
/// (headers, addresses, attachments, `bodyPreview`, size, tags, read and Trash state) is the stored
/// one. Beside the record, in the pointer's own control block, it keeps what listing rows need from
/// the bodies (the snippet, `MessageSnippet`; only a flag when it is the record's `bodyPreview`, or that
/// preview with "..." after it, as it mostly is), where its bodies can be read back (the store root), the
/// key of its derived search texts in the store's `SearchTextFile` (the `ContentDigest` of the
/// metadata.json it was read from or written as; 0 when unknown) and where its search texts are
/// (`SearchTextCache::Memo`).
///
/// A `MessagePtr` made anywhere else (a caller's own record) is not light: it carries whatever
/// bodies it was given. Thread-safe; light records are immutable like every shared record.
struct LightRecord {
    /// The light record of `full` (bodies dropped, snippet taken from them) for the store at `root`,
    /// with the key of its search texts.
    static MessagePtr make(EmailMessage full, std::shared_ptr<const std::filesystem::path> root,
                           std::uint64_t textsKey = 0);
    /// A light record from a record whose bodies were already dropped, with the snippet given (copied
    /// only when it is not the record's preview).
    static MessagePtr make(EmailMessage withoutBodies, std::string_view snippet,
                           std::shared_ptr<const std::filesystem::path> root, std::uint64_t textsKey = 0);

    /// `changed`, a changed copy of `record` (same message, other flags or tags), in the form of
    /// `record`: light with the same snippet, root and texts key when `record` is light, so readers
    /// still fetch its bodies and search texts from disk; otherwise a plain record.
    static MessagePtr withChanges(const MessagePtr& record, EmailMessage changed);

    /// Whether `record` was made here (its bodies live on disk only).
    static bool isLight(const MessagePtr& record);
    /// The snippet kept with a light record; nothing for other records.
    static std::optional<std::string> snippet(const MessagePtr& record);
    /// The root of the store whose files hold a light record's bodies; nothing for other records.
    static std::shared_ptr<const std::filesystem::path> root(const MessagePtr& record);
    /// Where a light record remembers its `SearchTextCache` entry; null for other records and for
    /// a pointer that shares a light record's ownership but points elsewhere.
    static SearchTextCache::Memo* searchTextMemo(const MessagePtr& record);
    /// The key of a light record's search texts; 0 for other records and when unknown.
    static std::uint64_t textsKey(const MessagePtr& record);
    /// The search text file of a light record's store; null for other records and for stores
    /// without one.
    static SearchTextFile* textFile(const MessagePtr& record);
    /// Where a light record's search texts are kept: its store's file, their key and the memo of
    /// their location in it. `file` null for other records and for stores without a file.
    struct StoredTexts {
        SearchTextFile* file = nullptr;
        std::uint64_t key = 0;
        SearchTextFile::LocationMemo* memo = nullptr;
    };
    static StoredTexts storedTexts(const MessagePtr& record);

    /// Reads the message's metadata.json below `root` (beside its raw.eml) and returns `record` with
    /// the bodies found there. Throws the read or decode error (ENOENT when the message is gone).
    static EmailMessage withBodiesFromDisk(const EmailMessage& record, const std::filesystem::path& root);
    /// What a search reads of a metadata.json beyond the text and plain-text bodies: a body search
    /// nothing more, derived search texts also the HTML body, texts to be stored under the file's
    /// digest that digest as well.
    enum class BodiesFor { bodySearch, texts, storedTexts };
    /// The bodies searches read, and the digest of the metadata.json they were read from.
    struct SearchBodies {
        /// Only for `texts` and `storedTexts`, and only when there is no plain-text body (only then is
        /// it read).
        std::optional<std::string> htmlBody;
        std::optional<std::string> textBody;
        std::optional<std::string> plainTextBody;
        /// Only for `storedTexts`; 0 otherwise.
        std::uint64_t digest = 0;
    };
    /// The record's `textBody` and `plainTextBody` (and, as `wanted` says, `htmlBody` when it has no
    /// plain-text body and the file's digest) from its metadata.json, opened like `withBodiesFromDisk`; the record itself is not copied (a search reads
    /// thousands). Only those members are decoded (`MetadataBodies`); the rest of the file is checked only
    /// when it is not of the usual shape. Throws like `withBodiesFromDisk`.
    static SearchBodies searchBodiesFromDisk(const EmailMessage& record, const std::filesystem::path& root,
                                             BodiesFor wanted);
    /// The same for a light record with a root (nothing for others), read through `opened` when that is the
    /// record's store root (a search opens the root once for all its reads), else from its root.
    static std::optional<SearchBodies> searchBodiesOf(const MessagePtr& record, const MessageFile::Root* opened,
                                                      BodiesFor wanted);
    /// The store root of the first light record of `records` with a root, opened; null when none.
    static std::unique_ptr<MessageFile::Root> openRootOf(const std::vector<MessagePtr>& records);
};

} // namespace postlark

// FullRecordCache.hpp - the bodies of recently read full records, bounded by bytes.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace postlark {

/// Keeps the three bodies of the full records read last, so that a message opened again and again
/// (a detail view refreshed, an agent reading one message after another tool call) is not read
/// from disk each time. An entry belongs to one indexed version of the message (its light record):
/// once the index holds another version, or none, the entry is not used, so bodies changed by a
/// save or files gone with a deletion are never answered from here. Least recently used entries go
/// first once the bodies held pass `byteLimit`; a single larger record is not kept at all.
///
/// Not thread-safe: the store calls it under its own lock.
class FullRecordCache {
public:
    static constexpr std::size_t byteLimit = std::size_t{8} << 20;

    struct Bodies {
        std::optional<std::string> htmlBody;
        std::optional<std::string> textBody;
        std::optional<std::string> plainTextBody;
    };

    /// The bodies kept for `version` (the indexed light record they were read for); nothing when
    /// none are kept for that very version.
    std::shared_ptr<const Bodies> find(const MessagePtr& version);
    /// Keeps the bodies read for `version`, replacing what was kept for its id.
    void insert(const MessagePtr& version, std::shared_ptr<const Bodies> bodies);
    void clear();

    std::size_t byteCount() const { return bytes_; }

private:
    struct Entry {
        UUID id;
        std::weak_ptr<const EmailMessage> version;
        std::shared_ptr<const Bodies> bodies;
        std::size_t bytes;
    };
    void erase(std::list<Entry>::iterator entry);

    std::list<Entry> entries_; // most recently used first
    std::unordered_map<UUID, std::list<Entry>::iterator> byID_;
    std::size_t bytes_ = 0;
};

} // namespace postlark

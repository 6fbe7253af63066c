// MessageSearchIndex.hpp - the message list's search texts, one lowered text per message.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace postlark {

class EmailStorage;

/// The lower-cased searchable text of each message the list can search: subject, sender,
/// recipients, header names and values, the body (plain text body, else text body and the HTML body
/// as plain text) and attachment names, joined by "\n". A search term holds no white space, so it
/// is in some field exactly when it is in this text: one find per term.
///
/// Keyed by message id: the searched fields never change after capture (only the read flag and
/// tags do, which are not searched). The bodies come from the store's full record (`fullMessage`),
/// read off the main thread. Texts held are capped (`byteLimit`); beyond it a message's text is
/// built on demand and not kept.
///
/// Threads: safe from any thread (one mutex guards the table; texts are built outside it).
class MessageSearchIndex {
public:
    static constexpr std::size_t byteLimit = std::size_t{256} << 20;

    explicit MessageSearchIndex(std::shared_ptr<EmailStorage> storage);

    /// The lowered text of `message`: the kept one, else built now (reading its bodies from the store
    /// when the record has none) and kept while under the cap.
    std::shared_ptr<const std::string> text(const EmailMessage& message);
    /// The kept text; nullptr when not built yet.
    std::shared_ptr<const std::string> cachedText(const UUID& id) const;
    /// Builds the texts of `messages` not kept yet, in parallel on the shared task pool; blocks
    /// until done. Call off the main thread.
    void build(const std::vector<MessagePtr>& messages);
    /// The text of a message that carries its bodies (or has none), without the store.
    static std::string makeText(const EmailMessage& message);
    std::size_t bytesHeld() const { return bytes_.load(std::memory_order_relaxed); }
    std::size_t count() const;

private:
    std::shared_ptr<EmailStorage> storage_;
    mutable std::mutex mutex_;
    std::unordered_map<UUID, std::shared_ptr<const std::string>> texts_;
    std::atomic<std::size_t> bytes_{0};
};

} // namespace postlark

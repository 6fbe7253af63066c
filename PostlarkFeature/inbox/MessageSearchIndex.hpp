// MessageSearchIndex.hpp - the message list's search texts, one lowered text per message.
#pragma once

#include "model/EmailMessage.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class EmailStorage;

/// The lower-cased searchable text of each message the list can search (the list view of
/// `SearchTexts`): subject, sender, recipients, header names and values, the body (plain text body,
/// else text body and the HTML body as plain text) and attachment names, each ended by "\n". A search
/// term holds no white space, so it is in some field exactly when it is in this text: one find per term.
///
/// The store's records are searched in their store's search text file (`SearchTextSource`). Other
/// records, and the store's where it has no usable file, keep their texts in the `SearchTextCache` as
/// each record's list text (one compact block per message, under the cache's cap; beyond it a text is
/// built for each search and not kept). The text reads none of the fields a changed copy of a record
/// differs in (tags, read flag, folder), so the store and the view model hand a copy the text of the
/// record it replaces. The bodies come from the store's full record (`withBodies`), read on the calling
/// thread.
///
/// Threads: safe from any thread; holds the store shared.
class MessageSearchIndex {
public:
    explicit MessageSearchIndex(std::shared_ptr<EmailStorage> storage);

    /// Whether the lowered text of `message` (kept, else built now and kept while under the cap)
    /// holds every term. Call off the main thread when texts may be missing: building reads bodies.
    bool containsAll(const MessagePtr& message, const std::vector<std::string>& terms) const;
    /// `containsAll` of `count` messages at once, into `keep`: the texts the store keeps are read
    /// together. With `quickOnly`, a message that does not answer quickly (`answersQuickly`) is not
    /// searched: its `keep` is 2.
    void containsAll(const MessagePtr* messages, std::size_t count, const std::vector<std::string>& terms,
                     char* keep, bool quickOnly = false) const;
    /// Whether `containsAll` answers `message` without waiting on disk or the store: its text is in
    /// the store's text file or kept in memory, or the record carries its bodies, or it is no stored
    /// record (it has no size). Reading a stored message's bodies waits for the store, which may be
    /// busy for seconds with a huge message.
    bool answersQuickly(const MessagePtr& message) const;
    /// The lowered text of `message`, built now (its bodies read from the store when it has none).
    std::string text(const EmailMessage& message) const;
    /// Builds the texts of `messages` not kept yet, in parallel; blocks until done. Call off the
    /// main thread.
    void build(const std::vector<MessagePtr>& messages) const;
    /// The text of a message that carries its bodies (or has none), without the store.
    static std::string makeText(const EmailMessage& message);

private:
    std::shared_ptr<EmailStorage> storage_;
};

} // namespace postlark

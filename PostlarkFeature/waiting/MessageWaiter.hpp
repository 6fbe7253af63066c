// MessageWaiter.hpp - waits until a message matching a filter query has been stored.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"
#include "store/MessageIndex.hpp"
#include "store/SearchQuery.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace postlark {

class EmailStorage;

/// Waits until the store holds a message that matches a filter query and was not there when the
/// wait began (or, on request, one that was), or until a timeout passes.
///
/// A wait subscribes to the arrival bus before it first reads the store, so no arrival is lost;
/// the bus hears of every change of the store (`MessageArrivalBus::observe`), and the wait searches
/// again on each signal and otherwise sleeps until its deadline. The newest matching message wins.
///
/// Searching again looks only at the records stored or changed since the wait last looked (the
/// store's `listingSince`): a record that did not match then and has not changed cannot match now.
/// Where the store cannot tell (too many changes in between, a reloaded index) the wait looks at
/// the whole listing again. So without `includeExisting` only messages that entered the searched
/// scope after the wait began can match, and with it an older message can still match once it
/// changes. A whole listing is searched in growing slices, the bodies of each slice read side by
/// side, so a full-text wait over a large store neither reads bodies one by one nor reads them all
/// when the newest message matches.
///
/// A pending wait is a coroutine with one timer and a subscription, never a blocked thread, so any
/// number of waits can run at once. `wait` runs on whatever executor the caller spawns it on (an
/// event loop or the task pool); its store reads and searches run on the shared task pool.
///
/// The waiter is a small value: it shares ownership of the store and the bus
/// (`std::shared_ptr`), and each wait keeps its own copies of both, so a wait may outlive the
/// waiter it was started from. All state of a wait lives in the call.
class MessageWaiter {
public:
    /// What a wait ended with.
    struct Outcome {
        /// The message found; nullptr when the wait ended without one.
        MessagePtr message;
        /// Seconds from the start of the call until the outcome was built.
        double waited = 0;
        /// The timeout the call was given, unchanged.
        double timeout = 0;

        bool matched() const { return message != nullptr; }
    };

    /// The ids of the messages a wait may not return. Kept compact (20 bytes per message), since
    /// hundreds of waits over a large store each hold one. Re-checks walk the listing in the order
    /// the set was taken in, which it mostly still is, so a cursor answers most lookups with one
    /// comparison; anything out of place falls back to a binary search.
    class SeenSet {
    public:
        SeenSet() = default;
        /// The ids of `messages`, in their listing order.
        static SeenSet of(const std::vector<MessagePtr>& messages);
        /// Whether `id` is in the set. `cursor` (start at 0) carries the position of the last hit
        /// from one lookup to the next along a listing.
        bool contains(const UUID& id, std::size_t& cursor) const;
        bool contains(const UUID& id) const;
        std::size_t size() const { return ordered_.size(); }

    private:
        std::vector<UUID> ordered_;
        std::vector<std::uint32_t> byID_; // positions into ordered_, sorted by id
    };

    /// The store read a wait makes, with or without the Trash: the messages newest first
    /// (`EmailStorage::listingSince`: all of them for `since` absent, else those stored or changed
    /// after that stamp, or all when the store cannot tell). Synchronous; run on the shared task
    /// pool. Waits normally read an `EmailStorage`; tests may interpose on the read to order a store
    /// between two steps. A listing that always answers with the whole listing is right too, only
    /// slower.
    struct StoreReads {
        std::function<MessageIndex::Listing(std::optional<std::uint64_t> since, bool withTrash)> listing;

        static StoreReads of(std::shared_ptr<EmailStorage> storage);
    };

    MessageWaiter(std::shared_ptr<EmailStorage> storage, std::shared_ptr<MessageArrivalBus> bus);
    MessageWaiter(StoreReads reads, std::shared_ptr<MessageArrivalBus> bus);

    /// Waits for a matching message. `query` absent or blank matches any message outside the
    /// Trash. `timeout` in seconds: 0 or less (or not a number) searches once without waiting;
    /// very large values wait practically for ever. Never fails: a failed store read or the
    /// cancellation of the awaiting coroutine ends the wait without a message. Every way out
    /// unsubscribes from the bus and stops the timer.
    asio::awaitable<Outcome> wait(std::optional<std::string> query, double timeout,
                                  bool includeExisting) const;

    /// The query of a wait: absent or blank text is the empty query, anything else is parsed as
    /// given (untrimmed).
    static SearchQuery parseQuery(const std::optional<std::string>& text);
    /// The first (newest) candidate not in `seen` that satisfies the whole query, found by the
    /// store search (`StoreSearch`), which takes candidates in growing slices.
    static MessagePtr firstMatch(const SearchQuery& query, const std::vector<MessagePtr>& candidates,
                                 const SeenSet& seen);

    const std::shared_ptr<MessageArrivalBus>& bus() const { return bus_; }

private:
    StoreReads reads_;
    std::shared_ptr<MessageArrivalBus> bus_;
};

} // namespace postlark

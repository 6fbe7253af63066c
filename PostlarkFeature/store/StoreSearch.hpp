// StoreSearch.hpp - the one search over the store's records that every route family and tool uses.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/SearchQuery.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class EmailStorage;

/// Searches stored records on a few threads of its own (`ParallelWork`), never the task pool, with
/// the texts derived from each record kept in the `SearchTextCache` between searches; results keep
/// the order of the records given. Two rules: the filter query (`SearchEvaluator`) and the word
/// search, which looks for every term in a record's subject, envelope sender, recipients and both
/// bodies as they are, lower-cased.
///
/// Holds the store by reference, which must outlive it. Thread-safe (a mutex guards the shared
/// listing); the searches block while
/// bodies are read from disk, so call them from the task pool. Read failures of the store are
/// thrown; a record whose files are gone (deleted meanwhile) is no word-search result.
class StoreSearch {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    explicit StoreSearch(EmailStorage& storage) : storage_(storage) {}

    /// The stored messages the query matches (outside the Trash unless it includes the Trash),
    /// newest first.
    std::vector<MessagePtr> matching(const SearchQuery& query) const;
    /// The records of `candidates` the query matches, in their order, at most `limit` of them:
    /// with a limit the records are taken in growing slices, so the first matches cost little.
    /// Records must not be null.
    static std::vector<MessagePtr> matching(const SearchQuery& query,
                                            const std::vector<MessagePtr>& candidates,
                                            std::size_t limit = unlimited);
    /// The records of `candidates` whose field text (`fieldText`) holds every term, in their order,
    /// at most `limit`. Terms must hold no white space or line break (the route splits the search at
    /// them; `SearchTexts` keeps a body once that differs from another only by white space around it).
    /// Records must not be null.
    static std::vector<MessagePtr> containingTerms(const std::vector<MessagePtr>& candidates,
                                                   const std::vector<std::string>& terms,
                                                   std::size_t limit = unlimited);

    /// The word search's text of a record with its bodies: subject, envelope sender, each
    /// recipient, the plain-text body and the text body (those present, the text body left out when it
    /// is the plain-text body with white space around it), each lower-cased, one per line. A term
    /// without white space is found in it exactly when one of those fields holds it.
    static std::string fieldText(const EmailMessage& message);
    /// Whether `text` holds every term; linear in the lengths (no slow case for hostile bodies).
    static bool containsTerms(std::string_view text, const std::vector<std::string>& terms);

private:
    /// The store's whole listing for `matching`: searches running at once share one copy while
    /// any of them holds it and the index has not changed, instead of each copying every record
    /// pointer (and counting a reference on each record the others read). Held weakly, so no
    /// record outlives its searches.
    std::shared_ptr<const std::vector<MessagePtr>> listing(bool withTrash) const;

    struct SharedListing {
        std::uint64_t generation = 0;
        std::weak_ptr<const std::vector<MessagePtr>> records;
    };

    EmailStorage& storage_;
    mutable std::mutex listingMutex_;
    /// Without and with the Trash.
    mutable std::array<SharedListing, 2> listings_;
};

} // namespace postlark

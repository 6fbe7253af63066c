// StoreSearch.cpp - the one search over the store's records that every route family and tool uses.
#include "store/StoreSearch.hpp"

#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchEvaluator.hpp"
#include "store/SearchTextCache.hpp"
#include "text/CaseFolding.hpp"
#include "text/SubstringSearch.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace postlark {

namespace {

/// The records of `candidates` that `keep` holds for, in order, at most `limit`. Without a limit
/// all are evaluated at once; with one, in slices that grow so that a match near the top costs
/// little and a long walk few rounds.
template <class Keep>
std::vector<MessagePtr> selectUpTo(const std::vector<MessagePtr>& candidates, std::size_t limit,
                                   const Keep& keep) {
    if (limit == StoreSearch::unlimited)
        return ParallelWork::select(candidates, keep, 256, ParallelWork::Load::io);
    std::vector<MessagePtr> result;
    std::vector<MessagePtr> slice;
    std::size_t sliceSize = 256;
    for (std::size_t start = 0; start < candidates.size() && result.size() < limit;
         start += sliceSize, sliceSize = std::min<std::size_t>(2 * sliceSize, 16384)) {
        const std::size_t end = std::min(candidates.size(), start + sliceSize);
        slice.assign(candidates.begin() + static_cast<std::ptrdiff_t>(start),
                     candidates.begin() + static_cast<std::ptrdiff_t>(end));
        for (MessagePtr& kept : ParallelWork::select(slice, keep, 32, ParallelWork::Load::io)) {
            if (result.size() == limit)
                break;
            result.push_back(std::move(kept));
        }
    }
    return result;
}

/// The word search's text of `message` with these bodies (`StoreSearch::fieldText`).
std::string fieldTextWith(const EmailMessage& message, const std::optional<std::string>& plainTextBody,
                          const std::optional<std::string>& textBody) {
    std::string text;
    auto add = [&text](std::string_view field) {
        text.append(CaseFolding::lowercased(field));
        text.push_back('\n');
    };
    add(message.subject);
    add(message.envelopeFrom);
    for (const std::string& recipient : message.recipients)
        add(recipient);
    if (plainTextBody)
        add(*plainTextBody);
    if (textBody)
        add(*textBody);
    return text;
}

/// The field text of a record with the bodies the word search reads: a light record's from its
/// metadata.json, through `root` when that is its store's.
std::string searchedFieldText(const MessagePtr& record, const MessageFile::Root* root) {
    if (auto bodies = LightRecord::searchBodiesOf(record, root))
        return fieldTextWith(*record, bodies->plainTextBody, bodies->textBody);
    return StoreSearch::fieldText(*record);
}

/// The records of `candidates` the query's clauses hold for, the Trash rule applied only when
/// `trashRule` (candidates from a listing outside the Trash need none).
std::vector<MessagePtr> selectMatching(const SearchQuery& query, const std::vector<MessagePtr>& candidates,
                                       std::size_t limit, bool trashRule) {
    const std::unique_ptr<MessageFile::Root> root = LightRecord::openRootOf(candidates);
    return selectUpTo(candidates, limit, [&](const MessagePtr& message) {
        return trashRule ? SearchEvaluator::matchesQuery(query, message, root.get())
                         : SearchEvaluator::matchesClauses(query, message, root.get());
    });
}

bool isGone(const std::filesystem::filesystem_error& error) {
    return error.code() == std::errc::no_such_file_or_directory;
}

} // namespace

std::vector<MessagePtr> StoreSearch::matching(const SearchQuery& query) const {
    const std::shared_ptr<const std::vector<MessagePtr>> candidates = listing(query.includesTrash);
    if (query.clauses.empty())
        return *candidates;
    // The listing holds no Trash record unless the query includes the Trash.
    return selectMatching(query, *candidates, unlimited, false);
}

std::shared_ptr<const std::vector<MessagePtr>> StoreSearch::listing(bool withTrash) const {
    SharedListing& shared = listings_[withTrash ? 1 : 0];
    std::lock_guard lock(listingMutex_);
    if (auto held = shared.records.lock()) {
        // The changes since the held listing's stamp: none, and the same stamp, when unchanged.
        MessageIndex::Listing since = storage_.listingSince(shared.generation, withTrash);
        if (since.generation == shared.generation && since.messages.empty())
            return held;
    }
    MessageIndex::Listing whole = storage_.listingSince(std::nullopt, withTrash);
    auto records = std::make_shared<const std::vector<MessagePtr>>(std::move(whole.messages));
    shared = {whole.generation, records};
    return records;
}

std::vector<MessagePtr> StoreSearch::matching(const SearchQuery& query,
                                              const std::vector<MessagePtr>& candidates, std::size_t limit) {
    return selectMatching(query, candidates, limit, true);
}

std::vector<MessagePtr> StoreSearch::containingTerms(const std::vector<MessagePtr>& candidates,
                                                     const std::vector<std::string>& terms,
                                                     std::size_t limit) {
    if (terms.empty())
        return limit >= candidates.size()
                   ? candidates
                   : std::vector<MessagePtr>(candidates.begin(),
                                             candidates.begin() + static_cast<std::ptrdiff_t>(limit));
    const std::unique_ptr<MessageFile::Root> root = LightRecord::openRootOf(candidates);
    return selectUpTo(candidates, limit, [&](const MessagePtr& message) {
        try {
            if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(message))
                return containsTerms(texts->fieldText([&] { return searchedFieldText(message, root.get()); }),
                                     terms);
            return containsTerms(searchedFieldText(message, root.get()), terms);
        } catch (const std::filesystem::filesystem_error& error) {
            if (isGone(error))
                return false; // deleted meanwhile
            throw;
        }
    });
}

std::string StoreSearch::fieldText(const EmailMessage& message) {
    return fieldTextWith(message, message.plainTextBody, message.textBody);
}

bool StoreSearch::containsTerms(std::string_view text, const std::vector<std::string>& terms) {
    return std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& term) { return SubstringSearch::contains(text, term); });
}

} // namespace postlark

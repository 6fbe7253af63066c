// StoreSearch.cpp - the one search over the store's records that every route family and tool uses.
#include "store/StoreSearch.hpp"

#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchEvaluator.hpp"
#include "store/SearchTextCache.hpp"
#include "store/SearchTextSource.hpp"
#include "store/SearchTexts.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace postlark {

namespace {

constexpr unsigned wordView = SearchTexts::viewMask(SearchTexts::View::word);

/// The records of `candidates` that `evaluate` keeps, in order, at most `limit`. `evaluate(first,
/// count, kept)` decides `count` records from `first` at once, setting `kept` for each, and may throw.
/// Without a limit all are evaluated at once, in chunks spread over a few threads; with one, in slices
/// that grow so that a match near the top costs little and a long walk few rounds.
template <class Evaluate>
std::vector<MessagePtr> selectUpTo(const std::vector<MessagePtr>& candidates, std::size_t limit,
                                   const Evaluate& evaluate) {
    std::vector<MessagePtr> result;
    if (limit == StoreSearch::unlimited) {
        ParallelWork::selectInto(result, candidates, 0, candidates.size(), 256, evaluate, limit);
        ParallelWork::releaseFreedMemoryAfter(candidates.size());
        return result;
    }
    std::size_t sliceSize = 256;
    std::size_t start = 0;
    for (; start < candidates.size() && result.size() < limit;
         start += sliceSize, sliceSize = std::min<std::size_t>(2 * sliceSize, 16384))
        ParallelWork::selectInto(result, candidates, start, std::min(candidates.size(), start + sliceSize),
                                 32, evaluate, limit);
    ParallelWork::releaseFreedMemoryAfter(std::min(start, candidates.size()));
    return result;
}

/// The field text of a record with the bodies the word search reads: a light record's from its
/// metadata.json, through `root` when that is its store's.
std::string searchedFieldText(const MessagePtr& record, const MessageFile::Root* root) {
    if (auto bodies = LightRecord::searchBodiesOf(record, root, LightRecord::BodiesFor::texts))
        return std::string(
            SearchTexts::derive(*record, bodies->htmlBody, bodies->textBody, bodies->plainTextBody, wordView)
                .view(SearchTexts::View::word));
    return StoreSearch::fieldText(*record);
}

/// The records of `candidates` the query's clauses hold for, the Trash rule applied only when
/// `trashRule` (candidates from a listing outside the Trash need none).
std::vector<MessagePtr> selectMatching(const SearchQuery& query, const std::vector<MessagePtr>& candidates,
                                       std::size_t limit, bool trashRule) {
    const std::unique_ptr<MessageFile::Root> root = LightRecord::openRootOf(candidates);
    return selectUpTo(candidates, limit, [&](std::size_t first, std::size_t count, char* kept) {
        SearchEvaluator::evaluate(query, candidates.data() + first, count, root.get(), trashRule, kept);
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
    // A record whose bodies are gone (deleted meanwhile) is no result; other read failures are thrown.
    return selectUpTo(candidates, limit, [&](std::size_t first, std::size_t count, char* kept) {
        std::exception_ptr failure;
        SearchTextSource::readMany(
            candidates.data() + first, count, SearchTexts::View::word, root.get(),
            [&](std::size_t i, const SearchTextSource::Answer& answer) {
                const MessagePtr& message = candidates[first + i];
                try {
                    if (answer.failure)
                        std::rethrow_exception(answer.failure);
                    if (answer.text) {
                        kept[i] = containsTerms(*answer.text, terms);
                        return;
                    }
                    // Not the text file's to give: kept in memory.
                    if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(message))
                        kept[i] = containsTerms(
                            texts->fieldText([&] { return searchedFieldText(message, root.get()); }), terms);
                    else
                        kept[i] = containsTerms(searchedFieldText(message, root.get()), terms);
                } catch (const std::filesystem::filesystem_error& error) {
                    if (!isGone(error) && !failure)
                        failure = std::current_exception();
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            });
        if (failure)
            std::rethrow_exception(failure);
    });
}

std::string StoreSearch::fieldText(const EmailMessage& message) {
    return std::string(SearchTexts::derive(message, wordView).view(SearchTexts::View::word));
}

bool StoreSearch::containsTerms(std::string_view text, const std::vector<std::string>& terms) {
    return SearchTexts::containsTerms(text, terms);
}

} // namespace postlark

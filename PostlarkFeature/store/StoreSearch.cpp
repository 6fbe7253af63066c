// StoreSearch.cpp - the one search over the store's records that every route family and tool uses.
#include "store/StoreSearch.hpp"

#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchEvaluator.hpp"
#include "store/SearchTextCache.hpp"
#include "text/CaseFolding.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace postlark {

namespace {

/// glibc's memmem is a two-way search: linear in both lengths, so a long hostile body cannot make a
/// search slow, and fast when the term's first byte is common in the text.
bool containsText(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return true;
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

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
/// metadata.json.
std::string searchedFieldText(const MessagePtr& record) {
    if (auto root = LightRecord::root(record)) {
        LightRecord::SearchBodies bodies = LightRecord::searchBodiesFromDisk(*record, *root);
        return fieldTextWith(*record, bodies.plainTextBody, bodies.textBody);
    }
    return StoreSearch::fieldText(*record);
}

bool isGone(const std::filesystem::filesystem_error& error) {
    return error.code() == std::errc::no_such_file_or_directory;
}

} // namespace

std::vector<MessagePtr> StoreSearch::matching(const SearchQuery& query) const {
    std::vector<MessagePtr> candidates = storage_.allMessages(query.includesTrash);
    if (query.clauses.empty())
        return candidates;
    return matching(query, candidates);
}

std::vector<MessagePtr> StoreSearch::matching(const SearchQuery& query,
                                              const std::vector<MessagePtr>& candidates, std::size_t limit) {
    return selectUpTo(candidates, limit, [&](const MessagePtr& message) {
        return SearchEvaluator::matchesQuery(query, message);
    });
}

std::vector<MessagePtr> StoreSearch::containingTerms(const std::vector<MessagePtr>& candidates,
                                                     const std::vector<std::string>& terms,
                                                     std::size_t limit) {
    if (terms.empty())
        return limit >= candidates.size()
                   ? candidates
                   : std::vector<MessagePtr>(candidates.begin(),
                                             candidates.begin() + static_cast<std::ptrdiff_t>(limit));
    return selectUpTo(candidates, limit, [&](const MessagePtr& message) {
        try {
            if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(message))
                return containsTerms(texts->fieldText([&] { return searchedFieldText(message); }), terms);
            return containsTerms(searchedFieldText(message), terms);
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
                       [&](const std::string& term) { return containsText(text, term); });
}

} // namespace postlark

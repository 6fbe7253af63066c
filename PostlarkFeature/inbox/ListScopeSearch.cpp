// ListScopeSearch.cpp - the search over the list's scope and the search index behind it.
#include "inbox/ListScope.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageSearchIndex.hpp"
#include "platform/SharedTaskPool.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/ParallelWork.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

/// Scopes at least this large are searched on several threads.
constexpr std::size_t parallelSearchThreshold = 2048;
/// Messages one helper takes at a time.
constexpr std::size_t searchRun = 256;

/// The lower-cased search text split on white space and line breaks, empty pieces dropped.
std::vector<std::string> searchTerms(std::string_view searchText) {
    const std::string lowered = CaseFolding::lowercased(searchText);
    std::vector<std::string> terms;
    std::string term;
    std::size_t pos = 0;
    while (pos < lowered.size()) {
        const std::size_t start = pos;
        const char32_t c = UTF8::decode(lowered, pos);
        if (UnicodeSets::isWhitespaceOrNewline(c)) {
            if (!term.empty())
                terms.push_back(std::move(term));
            term.clear();
            continue;
        }
        term.append(lowered, start, pos - start);
    }
    if (!term.empty())
        terms.push_back(std::move(term));
    return terms;
}

} // namespace

void ListScope::updateFilteredMessages() {
    const std::uint64_t search = ++searchesStarted_;
    if (model_.searchText().empty()) {
        model_.setFilteredMessages({});
        return;
    }
    const std::vector<std::string> terms = searchTerms(model_.searchText());
    std::vector<MessagePtr> tagged;
    const std::vector<MessagePtr>& scope = scopeView(tagged);
    if (terms.empty()) {
        model_.setFilteredMessages(scope);
        return;
    }
    // 0: no match, 1: match, 2: a stored message whose text is not kept yet, searched afterwards.
    std::vector<char> keep(scope.size(), 0);
    // Taken in runs, so the helpers share one counter per run rather than per message.
    auto test = [&](std::size_t run) {
        const std::size_t first = run * searchRun;
        const std::size_t end = std::min(scope.size(), first + searchRun);
        searchIndex_->containsAll(scope.data() + first, end - first, terms, keep.data() + first, true);
    };
    const std::size_t runs = (scope.size() + searchRun - 1) / searchRun;
    // Texts not yet indexed are read from the store, so a large scope is searched on helper threads
    // (never the shared pool, which may be busy with the store) while the caller waits.
    if (scope.size() >= parallelSearchThreshold) {
        ParallelWork::forEach(runs, test, 2, ParallelWork::Load::cpu);
        ParallelWork::releaseFreedMemoryAfter(scope.size());
    } else
        for (std::size_t run = 0; run < runs; ++run)
            test(run);
    std::vector<MessagePtr> matches;
    std::vector<MessagePtr> slow;
    for (std::size_t i = 0; i < scope.size(); ++i) {
        if (keep[i] == 1)
            matches.push_back(scope[i]);
        else if (keep[i] == 2)
            slow.push_back(scope[i]);
    }
    model_.setFilteredMessages(std::move(matches));
    if (!slow.empty())
        searchSlowMessages(search, terms, std::move(slow)); // runs on by itself
}

QCoro::Task<> ListScope::searchSlowMessages(std::uint64_t search, std::vector<std::string> terms,
                                            std::vector<MessagePtr> slow) {
    QPointer<InboxViewModel> self(&model_);
    // Reading bodies waits for the store, busy for seconds with a huge message; the window's thread
    // never waits for it (a key typed meanwhile would wait too).
    auto test = [index = searchIndex_, terms = std::move(terms), slow = std::move(slow)] {
        std::vector<char> keep(slow.size(), 0);
        index->containsAll(slow.data(), slow.size(), terms, keep.data());
        std::vector<MessagePtr> found;
        for (std::size_t i = 0; i < slow.size(); ++i)
            if (keep[i])
                found.push_back(slow[i]);
        return found;
    };
    std::vector<MessagePtr> found = co_await onTaskPool(std::move(test));
    if (!self || search != searchesStarted_ || found.empty())
        co_return; // another search (or another scope) took its place
    // Merged in list order: the scope is the one this search read, as no search started since.
    std::unordered_set<const EmailMessage*> shown;
    for (const MessagePtr& message : model_.filteredMessages())
        shown.insert(message.get());
    for (const MessagePtr& message : found)
        shown.insert(message.get());
    std::vector<MessagePtr> tagged;
    std::vector<MessagePtr> merged;
    for (const MessagePtr& message : scopeView(tagged))
        if (shown.contains(message.get()))
            merged.push_back(message);
    model_.setFilteredMessages(std::move(merged));
}

bool ListScope::messageMatchesSearchTerm(const EmailMessage& message, std::string_view term) const {
    return searchIndex_->text(message).find(term) != std::string::npos;
}

void ListScope::requestSearchFocus() {
    model_.modifySearchFocusRequestID([](std::int64_t& id) { ++id; });
}

void ListScope::scheduleSearchIndexBuild() {
    if (searchIndexScheduled_)
        return;
    searchIndexScheduled_ = true;
    std::vector<MessagePtr> all;
    for (const Mailbox& mailbox : model_.mailboxes())
        all.insert(all.end(), mailbox.messages.begin(), mailbox.messages.end());
    // The index is shared with the pool's work, so it outlives the view model if need be.
    auto build = [index = searchIndex_, all = std::move(all)] { index->build(all); };
    asio::post(sharedTaskPool(), std::move(build));
}

} // namespace postlark

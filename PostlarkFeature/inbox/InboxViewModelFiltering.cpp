// InboxViewModelFiltering.cpp - the list's scope, search, unread-only filter and the texts derived from them.
#include "inbox/InboxViewModel.hpp"

#include "inbox/InboxBackend.hpp"
#include "inbox/MessageSearchIndex.hpp"
#include "model/QuotedPrintableBodies.hpp"
#include "platform/ReleaseOnTaskPool.hpp"
#include "platform/SharedTaskPool.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/ParallelWork.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <unordered_map>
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

bool hasTag(const EmailMessage& message, std::string_view loweredTag) {
    // Stored tags are normalised to ASCII, so ASCII lower-casing is their full lower-case form.
    const auto& tags = message.tags();
    return std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
        return tag.size() == loweredTag.size() && CaseFolding::equalIgnoringASCIICase(tag, loweredTag);
    });
}

} // namespace

const Mailbox* InboxViewModel::selectedMailbox() const {
    if (!selectedMailboxID_)
        return nullptr;
    for (const Mailbox& mailbox : mailboxes_)
        if (mailbox.name == *selectedMailboxID_)
            return &mailbox;
    return nullptr;
}

std::vector<MessagePtr> InboxViewModel::scopeMessages() const {
    if (activeTag_)
        return messagesWithTag(*activeTag_);
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->messages;
    return {};
}

const std::vector<MessagePtr>& InboxViewModel::scopeView(std::vector<MessagePtr>& tagged) const {
    if (activeTag_) {
        tagged = messagesWithTag(*activeTag_);
        return tagged;
    }
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->messages;
    tagged.clear();
    return tagged;
}

std::vector<MessagePtr> InboxViewModel::messagesWithTag(std::string_view tag) const {
    const std::string lowered = CaseFolding::lowercased(tag);
    std::vector<MessagePtr> tagged;
    for (const Mailbox& mailbox : mailboxes_)
        for (const MessagePtr& message : mailbox.messages)
            if (hasTag(*message, lowered))
                tagged.push_back(message);
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const MessagePtr& a, const MessagePtr& b) { return a->receivedAt > b->receivedAt; });
    return tagged;
}

void InboxViewModel::updateFilteredMessages() {
    const std::uint64_t search = ++searchesStarted_;
    if (searchText_.empty()) {
        setFilteredMessages({});
        return;
    }
    const std::vector<std::string> terms = searchTerms(searchText_);
    std::vector<MessagePtr> tagged;
    const std::vector<MessagePtr>& scope = scopeView(tagged);
    if (terms.empty()) {
        setFilteredMessages(scope);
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
    if (scope.size() >= parallelSearchThreshold)
        ParallelWork::forEach(runs, test, 2, ParallelWork::Load::cpu);
    else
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
    setFilteredMessages(std::move(matches));
    if (!slow.empty())
        searchSlowMessages(search, terms, std::move(slow)); // runs on by itself
}

QCoro::Task<> InboxViewModel::searchSlowMessages(std::uint64_t search, std::vector<std::string> terms,
                                                 std::vector<MessagePtr> slow) {
    QPointer<InboxViewModel> self(this);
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
    for (const MessagePtr& message : filteredMessages_)
        shown.insert(message.get());
    for (const MessagePtr& message : found)
        shown.insert(message.get());
    std::vector<MessagePtr> tagged;
    std::vector<MessagePtr> merged;
    for (const MessagePtr& message : scopeView(tagged))
        if (shown.contains(message.get()))
            merged.push_back(message);
    setFilteredMessages(std::move(merged));
}

bool InboxViewModel::messageMatchesSearchTerm(const EmailMessage& message, std::string_view term) const {
    return searchIndex_->text(message).find(term) != std::string::npos;
}

const Mailbox* InboxViewModel::mailboxListedInPlace() const {
    if (currentMessagesCache_ || !searchText_.empty() || showUnreadOnly_ || activeTag_)
        return nullptr;
    return selectedMailbox();
}

const std::vector<MessagePtr>& InboxViewModel::currentMessages() const {
    if (currentMessagesCache_)
        return *currentMessagesCache_;
    // A mailbox shown unfiltered is its own list: no copy of a large mailbox on every change.
    if (const Mailbox* mailbox = mailboxListedInPlace())
        return mailbox->messages;
    std::vector<MessagePtr> base = searchText_.empty() ? scopeMessages() : filteredMessages_;
    if (showUnreadOnly_) {
        std::erase_if(base, [this](const MessagePtr& message) {
            return message->isRead && !openedWhileUnreadOnly_.contains(message->id);
        });
    }
    currentMessagesCache_ = std::move(base);
    return *currentMessagesCache_;
}

void InboxViewModel::showUnreadOnlyDidChange(bool previous) {
    if (showUnreadOnly_ == previous)
        return;
    setOpenedWhileUnreadOnly({});
    if (!showUnreadOnly_)
        return;
    const std::vector<MessagePtr>& shown = currentMessages();
    const bool focusShown =
        selectedMessageID_ && std::any_of(shown.begin(), shown.end(),
                                          [&](const MessagePtr& m) { return m->id == *selectedMessageID_; });
    if (focusShown)
        return;
    setSelectedMessageIDs({});
    const std::vector<MessagePtr>& after = currentMessages();
    setSelectedMessageID(after.empty() ? std::nullopt : std::optional<UUID>(after.front()->id));
}

std::optional<std::vector<MessagePtr>> InboxViewModel::selectedInMailbox(const Mailbox& mailbox) const {
    const std::size_t box = std::size_t(&mailbox - mailboxes_.data());
    const auto& locations = messageLocations();
    std::vector<std::size_t> positions;
    positions.reserve(selectedMessageIDs_.size());
    for (const UUID& id : selectedMessageIDs_) {
        auto found = locations.find(id);
        if (found == locations.end())
            continue; // not loaded, so not listed
        if (found->second.mailbox != box)
            return std::nullopt; // the map keeps an id's first place, which may not be this list
        positions.push_back(found->second.message);
    }
    std::sort(positions.begin(), positions.end());
    std::vector<MessagePtr> chosen;
    chosen.reserve(positions.size());
    for (std::size_t position : positions)
        chosen.push_back(mailbox.messages[position]);
    return chosen;
}

std::vector<MessagePtr> InboxViewModel::selectedMessages() const {
    std::vector<MessagePtr> chosen;
    // A mailbox's own list is searched by id through the location map, in time with the selection
    // rather than the list, once the map exists or the selection is large enough to pay for it.
    const Mailbox* mailbox = selectedMessageIDs_.empty() ? nullptr : mailboxListedInPlace();
    std::optional<std::vector<MessagePtr>> found;
    if (mailbox && (locationsValid_ || selectedMessageIDs_.size() >= mapWorthySelection))
        found = selectedInMailbox(*mailbox);
    if (found) {
        chosen = std::move(*found);
    } else if (!selectedMessageIDs_.empty()) {
        for (const MessagePtr& message : currentMessages())
            if (selectedMessageIDs_.contains(message->id))
                chosen.push_back(message);
    }
    if (!chosen.empty())
        return chosen;
    if (MessagePtr focused = selectedMessage())
        chosen.push_back(std::move(focused));
    return chosen;
}

std::string InboxViewModel::listTitle() const {
    if (activeTag_)
        return *activeTag_;
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->displayName();
    return "Messages";
}

std::string InboxViewModel::searchPrompt() const {
    if (activeTag_)
        return "Search in " + *activeTag_;
    if (const Mailbox* mailbox = selectedMailbox())
        return "Search in " + mailbox->displayName();
    return "Search emails\u2026";
}

std::string InboxViewModel::deleteConfirmationMessage() const {
    const std::string count = std::to_string(deleteConfirmationCount_);
    const std::string noun = deleteConfirmationCount_ == 1 ? "message" : "messages";
    if (deleteConfirmationIsPermanent_)
        return "Permanently delete " + count + " " + noun + " in " + deleteConfirmationMailboxName_ +
               "? This cannot be undone.";
    return "Delete all " + count + " " + noun + " in " + deleteConfirmationMailboxName_ + "?";
}

std::map<std::string, std::int64_t>
InboxViewModel::reconcileTagCounts(const std::map<std::string, std::int64_t>& storeCounts) const {
    std::unordered_map<std::string, std::int64_t> loaded;
    for (const Mailbox& mailbox : mailboxes_)
        for (const MessagePtr& message : mailbox.messages)
            for (const std::string& tag : message->tags())
                ++loaded[CaseFolding::asciiLowercased(tag)];
    std::map<std::string, std::int64_t> reconciled;
    for (const auto& [name, ignored] : storeCounts) {
        auto found = loaded.find(CaseFolding::asciiLowercased(name));
        if (found != loaded.end() && found->second >= 1)
            reconciled.emplace(name, found->second);
    }
    return reconciled;
}

const std::string& InboxViewModel::rawDisplayText() const {
    if (!decodeQuotedPrintableInRaw_)
        return *rawContent_;
    // Decoded once per (rawContent, flag): both setters drop the cache.
    if (!rawDisplayCache_)
        rawDisplayCache_ = QuotedPrintableBodies::decode(*rawContent_);
    return *rawDisplayCache_;
}

void InboxViewModel::invalidateDerived() {
    if (currentMessagesCache_)
        releaseIfLarge(std::move(*currentMessagesCache_));
    currentMessagesCache_.reset();
}

void InboxViewModel::releaseIfLarge(std::vector<MessagePtr>&& messages) {
    if (messages.size() >= releaseOffMainThreadSize)
        releaseOnTaskPool(std::move(messages));
}

void InboxViewModel::invalidateLocations() {
    locationsValid_ = false;
    lookupsSinceChange_ = 0;
}

void InboxViewModel::scheduleSearchIndexBuild() {
    std::vector<MessagePtr> all;
    for (const Mailbox& mailbox : mailboxes_)
        all.insert(all.end(), mailbox.messages.begin(), mailbox.messages.end());
    // The index is shared with the pool's work, so it outlives the view model if need be.
    auto build = [index = searchIndex_, all = std::move(all)] { index->build(all); };
    asio::post(sharedTaskPool(), std::move(build));
}

} // namespace postlark

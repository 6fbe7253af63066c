// ListScopeTags.cpp - the sidebar's tag list, the tag filter and the tag editor's suggestions.
#include "inbox/ListScope.hpp"

#include "inbox/InboxViewModel.hpp"
#include "model/MessageTags.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

/// Suggestions trim only these; a line break in the query stays part of it.
bool isSpaceOrTab(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The length check is a cheap reject ahead of the compare, and the caller must pass `loweredTag`
// already lower-cased.
bool hasTag(const EmailMessage& message, std::string_view loweredTag) {
    // Stored tags are normalised to ASCII, so ASCII lower-casing is their full lower-case form.
    const auto& tags = message.tags();
    return std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
        return tag.size() == loweredTag.size() && CaseFolding::equalIgnoringASCIICase(tag, loweredTag);
    });
}

} // namespace

// Gathers every message of every mailbox that carries `tag` in any letter case. A tag that no
// message carries gives an empty vector.
std::vector<MessagePtr> ListScope::messagesWithTag(std::string_view tag) const {
    const std::string lowered = CaseFolding::lowercased(tag);
    std::vector<MessagePtr> tagged;
    for (const Mailbox& mailbox : model_.mailboxes())
        for (const MessagePtr& message : mailbox.messages)
            if (hasTag(*message, lowered))
                tagged.push_back(message);
    // Orders newest first by receivedAt. Because the sort is stable, messages with equal times
    // keep the mailbox-then-message order of the scan.
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const MessagePtr& a, const MessagePtr& b) { return a->receivedAt > b->receivedAt; });
    return tagged;
}

// Copies the names out of the counts map, puts them in MessageTags' tag order, and then pairs each
// name with its count.
std::vector<TagSummary> ListScope::tagSummaries() const {
    std::vector<std::string> names;
    names.reserve(model_.tagCounts().size());
    for (const auto& [name, count] : model_.tagCounts())
        names.push_back(name);
    MessageTags::sortTags(names);
    std::vector<TagSummary> summaries;
    summaries.reserve(names.size());
    for (std::string& name : names) {
        // The name is looked up before the next line moves it away. at() finds it because every
        // name came from this same map.
        const std::int64_t count = model_.tagCounts().at(name);
        summaries.push_back({std::move(name), count});
    }
    return summaries;
}

// Resolves `tag` without regard to case to the first matching key in map order, so "Work" selects
// a stored "work". An unknown tag, or the tag already active, changes nothing. Otherwise the
// mailbox selection, the search text and the multi-selection are cleared, the focus is restored,
// and the list is rebuilt.
void ListScope::selectTag(std::string tag) {
    // The key as the counts write it, found in the map's own order.
    const std::map<std::string, std::int64_t>& counts = model_.tagCounts();
    const auto resolved = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) {
        return CaseFolding::equalIgnoringCase(entry.first, tag);
    });
    if (resolved == counts.end() || model_.activeTag() == resolved->first)
        return;
    // The focus is read before the filter changes, so restoreSelection can keep the same message
    // focused when the new scope still holds it.
    const std::optional<UUID> previouslyFocused = model_.selectedMessageID();
    model_.setActiveTag(resolved->first);
    model_.setSelectedMailboxID(std::nullopt);
    model_.setSearchText("");
    model_.setSelectedMessageIDs({});
    restoreSelection(previouslyFocused);
    updateFilteredMessages();
}

// Does nothing while no tag is active. Otherwise it falls back to the selected mailbox, or to the
// first one, before restoring the focus.
void ListScope::clearTagFilter() {
    if (!model_.activeTag())
        return;
    const std::optional<UUID> previouslyFocused = model_.selectedMessageID();
    model_.setActiveTag(std::nullopt);
    model_.setSearchText("");
    model_.setSelectedMessageIDs({});
    // This runs before restoreSelection, so the focus is looked for in the mailbox selected here.
    selectFirstMailboxIfNone();
    restoreSelection(previouslyFocused);
    updateFilteredMessages();
}

// Keeps `previouslyFocused` when it is still in the scope. Otherwise it focuses the scope's first
// message, or nothing when the scope is empty.
void ListScope::restoreSelection(std::optional<UUID> previouslyFocused) {
    // The whole scope: the search text and the unread-only filter play no part.
    const std::vector<MessagePtr> scope = scopeMessages();
    if (previouslyFocused && std::any_of(scope.begin(), scope.end(), [&](const MessagePtr& message) {
            return message->id == *previouslyFocused;
        })) {
        model_.setSelectedMessageID(previouslyFocused);
        return;
    }
    model_.setSelectedMessageID(scope.empty() ? std::nullopt : std::optional<UUID>(scope.front()->id));
}

// Returns false when no tag is active, and the comparison ignores case.
bool ListScope::isTagActive(std::string_view tag) const {
    return model_.activeTag() && CaseFolding::equalIgnoringCase(*model_.activeTag(), tag);
}

// Offers the known tags that are not already on the message and whose lower-cased name contains
// the trimmed, lower-cased query. A query that is empty, or holds only spaces and tabs, offers
// them all. For example, the query " wo" with current tags {"Work"} drops "work" but keeps
// "homework".
std::vector<std::string> ListScope::tagSuggestions(std::string_view query,
                                                   const std::vector<std::string>& currentTags) const {
    std::unordered_set<std::string> carried;
    for (const std::string& tag : currentTags)
        carried.insert(CaseFolding::lowercased(tag));
    const std::string needle = CaseFolding::lowercased(UnicodeSets::trimmed(query, isSpaceOrTab));
    std::vector<std::string> kept;
    for (const auto& [name, count] : model_.tagCounts()) {
        const std::string lowered = CaseFolding::lowercased(name);
        if (carried.contains(lowered))
            continue;
        if (needle.empty() || lowered.find(needle) != std::string::npos)
            kept.push_back(name);
    }
    MessageTags::sortTags(kept);
    return kept;
}

// Re-resolves the active tag against the current counts, so it takes the key's present spelling,
// or clears it when no message carries it any more. With no tag left, a mailbox is selected if
// none is.
void ListScope::reconcileTagFilterAndMailbox() {
    if (model_.activeTag()) {
        std::optional<std::string> current;
        for (const auto& [name, count] : model_.tagCounts()) {
            if (CaseFolding::equalIgnoringCase(name, *model_.activeTag())) {
                current = name;
                break;
            }
        }
        model_.setActiveTag(std::move(current));
    }
    if (!model_.activeTag())
        selectFirstMailboxIfNone();
}

// Leaves an existing selection alone. Otherwise it selects the first mailbox by name, or none when
// there are no mailboxes.
void ListScope::selectFirstMailboxIfNone() {
    if (model_.selectedMailboxID())
        return;
    const std::vector<Mailbox>& mailboxes = model_.mailboxes();
    model_.setSelectedMailboxID(mailboxes.empty() ? std::nullopt
                                                  : std::optional<std::string>(mailboxes.front().name));
}

} // namespace postlark

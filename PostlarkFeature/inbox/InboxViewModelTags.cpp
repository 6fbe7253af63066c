// InboxViewModelTags.cpp - the sidebar's tag list, the tag filter and the tag editor's suggestions.
#include "inbox/InboxViewModel.hpp"

#include "model/MessageTags.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

/// Suggestions trim only these; a line break in the query stays part of it.
bool isSpaceOrTab(char32_t c) {
    return c == U' ' || c == U'\t';
}

} // namespace

// Collects the names from tagCounts_, sorts them with MessageTags::sortTags, then pairs each
// sorted name with its count.
std::vector<TagSummary> InboxViewModel::tagSummaries() const {
    std::vector<std::string> names;
    names.reserve(tagCounts_.size());
    for (const auto& [name, count] : tagCounts_)
        names.push_back(name);
    MessageTags::sortTags(names);
    std::vector<TagSummary> summaries;
    summaries.reserve(names.size());
    for (std::string& name : names) {
        // The count is read before the name is moved into the summary. The lookup cannot miss,
        // since every name came from tagCounts_.
        const std::int64_t count = tagCounts_.at(name);
        summaries.push_back({std::move(name), count});
    }
    return summaries;
}

void InboxViewModel::selectTag(std::string tag) {
    // The key as the counts write it, found in the map's own order.
    const auto resolved = std::find_if(tagCounts_.begin(), tagCounts_.end(), [&](const auto& entry) {
        return CaseFolding::equalIgnoringCase(entry.first, tag);
    });
    // Nothing changes when no counted tag matches, or when that spelling is already active. For
    // example, selecting "work" while counts hold "Work" activates "Work".
    if (resolved == tagCounts_.end() || activeTag_ == resolved->first)
        return;
    // The focus is saved before the setters below run, so restoreSelection can keep it if that
    // message carries the tag.
    const std::optional<UUID> previouslyFocused = selectedMessageID_;
    setActiveTag(resolved->first);
    // An active tag and a selected mailbox are exclusive here, and the search text restarts empty.
    setSelectedMailboxID(std::nullopt);
    setSearchText("");
    setSelectedMessageIDs({});
    restoreSelection(previouslyFocused);
    updateFilteredMessages();
}

void InboxViewModel::clearTagFilter() {
    if (!activeTag_)
        return;
    const std::optional<UUID> previouslyFocused = selectedMessageID_;
    setActiveTag(std::nullopt);
    setSearchText("");
    setSelectedMessageIDs({});
    // Ending the filter with no mailbox selected falls back to the first mailbox, so the list
    // keeps a scope. It stays none when there are no mailboxes.
    if (!selectedMailboxID_)
        setSelectedMailboxID(mailboxes_.empty() ? std::nullopt
                                                : std::optional<std::string>(mailboxes_.front().name));
    restoreSelection(previouslyFocused);
    updateFilteredMessages();
}

void InboxViewModel::restoreSelection(std::optional<UUID> previouslyFocused) {
    // The whole scope: the search text and the unread-only filter play no part.
    const std::vector<MessagePtr> scope = scopeMessages();
    // The old focus is kept when its message is in scope. Otherwise the first message in scope
    // gets the focus, or none when the scope is empty.
    if (previouslyFocused && std::any_of(scope.begin(), scope.end(), [&](const MessagePtr& message) {
            return message->id == *previouslyFocused;
        })) {
        setSelectedMessageID(previouslyFocused);
        return;
    }
    setSelectedMessageID(scope.empty() ? std::nullopt : std::optional<UUID>(scope.front()->id));
}

bool InboxViewModel::isTagActive(std::string_view tag) const {
    // False when no tag is active; otherwise the comparison ignores letter case.
    return activeTag_ && CaseFolding::equalIgnoringCase(*activeTag_, tag);
}

std::vector<std::string> InboxViewModel::tagSuggestions(std::string_view query,
                                                        const std::vector<std::string>& currentTags) const {
    // Tags the message already carries, lower-cased, so they are skipped whatever their case.
    std::unordered_set<std::string> carried;
    for (const std::string& tag : currentTags)
        carried.insert(CaseFolding::lowercased(tag));
    // For example, the query " Wo\t" gives the needle "wo", which matches "Work" and "Homework".
    const std::string needle = CaseFolding::lowercased(UnicodeSets::trimmed(query, isSpaceOrTab));
    std::vector<std::string> kept;
    for (const auto& [name, count] : tagCounts_) {
        const std::string lowered = CaseFolding::lowercased(name);
        if (carried.contains(lowered))
            continue;
        // A blank query suggests every tag not already carried.
        if (needle.empty() || lowered.find(needle) != std::string::npos)
            kept.push_back(name);
    }
    // Suggestions come back in the same order as the sidebar's tag list.
    MessageTags::sortTags(kept);
    return kept;
}

} // namespace postlark

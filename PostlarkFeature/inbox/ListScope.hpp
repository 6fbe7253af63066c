// ListScope.hpp - what the message list shows of the inbox state: the mailbox or tag in scope, the search,
// the unread-only filter, the selection and the focus, and the texts and tag lists derived from them.
#pragma once

#include "inbox/TagSummary.hpp"
#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class InboxViewModel;
class MessageSearchIndex;

/// Answers which messages the list shows and which of them the list and menu actions target, and
/// changes the scope: the tag filter, the search results and the selection that follow a change of
/// mailbox, tag or unread-only filter. The inputs and results it works on are the view model's
/// properties (`mailboxes`, `selectedMailboxID`, `activeTag`, `searchText`, `filteredMessages`,
/// `showUnreadOnly`, `openedWhileUnreadOnly`, the selection, `tagCounts`); it keeps only what is
/// derived from them: the shown list, dropped whenever an input changes, and the search index.
///
/// Threads: main thread only. A large scope is searched on helper threads while the caller waits;
/// messages whose search text is not kept yet are searched on the shared task pool and join the
/// result on the main thread, unless another search started meanwhile or the view model is gone. The
/// search index is shared with the pool's work.
///
/// Ownership: owned by the view model, which it references and which must outlive it; built before
/// any property is assigned.
///
/// Errors: none; a search that cannot read a message's text leaves that message out.
class ListScope {
public:
    explicit ListScope(InboxViewModel& model);
    ListScope(const ListScope&) = delete;
    ListScope& operator=(const ListScope&) = delete;

    // The list.

    /// The first mailbox named `selectedMailboxID`; nullptr when none. Valid until `mailboxes` changes.
    const Mailbox* selectedMailbox() const;
    /// The tag filter's messages when a tag is active, else the selected mailbox's, else none.
    std::vector<MessagePtr> scopeMessages() const;
    /// Messages of every mailbox carrying `tag` (ignoring letter case), newest first, stable.
    std::vector<MessagePtr> messagesWithTag(std::string_view tag) const;
    /// The messages the list shows: the search result or the scope, narrowed by the unread-only
    /// filter. Valid until the next change of one of its inputs; row reads are O(1).
    const std::vector<MessagePtr>& currentMessages() const;
    /// The message the detail pane shows: the focused one among `currentMessages`, the first shown
    /// when none is focused; nullptr when there is none.
    MessagePtr selectedMessage() const;
    /// Targets of list and menu actions.
    std::vector<MessagePtr> selectedMessages() const;
    std::string listTitle() const;
    std::string searchPrompt() const;

    // Search.

    /// Recomputes `filteredMessages` from `searchText` over the scope. Stored messages whose search
    /// text is not kept yet (`MessageSearchIndex::answersQuickly`) are searched on the task pool, so
    /// the window's thread never waits for the store, and join the result when done unless another
    /// search started meanwhile.
    void updateFilteredMessages();
    /// Whether one searched field of the message contains `term` (already lower-cased).
    bool messageMatchesSearchTerm(const EmailMessage& message, std::string_view term) const;
    /// Adds one to `searchFocusRequestID`.
    void requestSearchFocus();

    // Tags and tag filter.

    std::vector<TagSummary> tagSummaries() const;
    void selectTag(std::string tag);
    void clearTagFilter();
    void restoreSelection(std::optional<UUID> previouslyFocused);
    bool isTagActive(std::string_view tag) const;
    std::vector<std::string> tagSuggestions(std::string_view query,
                                            const std::vector<std::string>& currentTags) const;

    // Reactions the view model runs.

    /// On `showUnreadOnly`, given the value it replaced.
    void showUnreadOnlyDidChange(bool previous);
    /// On `selectedMailboxID`, given the value it replaced.
    void selectedMailboxIDDidChange(const std::optional<std::string>& previous);
    /// After a reload: the active tag takes the spelling of the tag counts (or ends when its tag is
    /// gone), and without a tag or a mailbox the first mailbox is selected.
    void reconcileTagFilterAndMailbox();
    /// After a reload: the focus stays when its message is still in scope, else moves to the first;
    /// the selection keeps the messages still in scope.
    void reconcileSelection();
    /// Builds the search index over every loaded message on the task pool; the first call only.
    void scheduleSearchIndexBuild();
    /// Drops the shown list, when one of its inputs changed.
    void invalidateCurrentMessages();

private:
    /// The scope read in place: the selected mailbox's own list, or the tag filter's messages put
    /// into `tagged`; valid while both are.
    const std::vector<MessagePtr>& scopeView(std::vector<MessagePtr>& tagged) const;
    /// The mailbox whose own list `currentMessages` is (shown unfiltered); none when it is a list of
    /// its own.
    const Mailbox* mailboxListedInPlace() const;
    /// The listed messages among `selectedMessageIDs`, in list order, found through the location map
    /// when the list is `mailbox`'s own: nothing when some id is not there (the caller then scans).
    std::optional<std::vector<MessagePtr>> selectedInMailbox(const Mailbox& mailbox) const;
    /// Selects the first mailbox (none when there is none) unless one is selected.
    void selectFirstMailboxIfNone();
    QCoro::Task<> searchSlowMessages(std::uint64_t search, std::vector<std::string> terms,
                                     std::vector<MessagePtr> slow);

    /// Selections this large build the location map when it is missing.
    static constexpr std::size_t mapWorthySelection = 64;

    InboxViewModel& model_;
    // Dropped exactly when an input changes.
    mutable std::optional<std::vector<MessagePtr>> currentMessagesCache_;
    std::shared_ptr<MessageSearchIndex> searchIndex_;
    // Numbers each search, so that a slow part's late result joins only its own.
    std::uint64_t searchesStarted_ = 0;
    bool searchIndexScheduled_ = false;
};

} // namespace postlark

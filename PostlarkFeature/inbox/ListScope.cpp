// ListScope.cpp - the list's scope and the messages it shows, the selection and focus among them, their
// titles, and the reactions that keep the selection in scope.
#include "inbox/ListScope.hpp"

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageSearchIndex.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace postlark {

ListScope::ListScope(InboxViewModel& model)
    : model_(model), searchIndex_(std::make_shared<MessageSearchIndex>(model.backend().sharedStorage())) {}

const Mailbox* ListScope::selectedMailbox() const {
    if (!model_.selectedMailboxID())
        return nullptr;
    for (const Mailbox& mailbox : model_.mailboxes())
        if (mailbox.name == *model_.selectedMailboxID())
            return &mailbox;
    return nullptr;
}

std::vector<MessagePtr> ListScope::scopeMessages() const {
    if (model_.activeTag())
        return messagesWithTag(*model_.activeTag());
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->messages;
    return {};
}

const std::vector<MessagePtr>& ListScope::scopeView(std::vector<MessagePtr>& tagged) const {
    if (model_.activeTag()) {
        tagged = messagesWithTag(*model_.activeTag());
        return tagged;
    }
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->messages;
    tagged.clear();
    return tagged;
}

const Mailbox* ListScope::mailboxListedInPlace() const {
    if (currentMessagesCache_ || !model_.searchText().empty() || model_.showUnreadOnly() ||
        model_.activeTag())
        return nullptr;
    return selectedMailbox();
}

const std::vector<MessagePtr>& ListScope::currentMessages() const {
    if (currentMessagesCache_)
        return *currentMessagesCache_;
    // A mailbox shown unfiltered is its own list: no copy of a large mailbox on every change.
    if (const Mailbox* mailbox = mailboxListedInPlace())
        return mailbox->messages;
    std::vector<MessagePtr> base = model_.searchText().empty() ? scopeMessages() : model_.filteredMessages();
    if (model_.showUnreadOnly()) {
        std::erase_if(base, [this](const MessagePtr& message) {
            return message->isRead && !model_.openedWhileUnreadOnly().contains(message->id);
        });
    }
    currentMessagesCache_ = std::move(base);
    return *currentMessagesCache_;
}

MessagePtr ListScope::selectedMessage() const {
    const std::vector<MessagePtr>& shown = currentMessages();
    const std::optional<UUID>& focused = model_.selectedMessageID();
    if (!focused)
        return shown.empty() ? nullptr : shown.front();
    auto found = std::find_if(shown.begin(), shown.end(),
                              [&](const MessagePtr& message) { return message->id == *focused; });
    return found == shown.end() ? nullptr : *found;
}

std::optional<std::vector<MessagePtr>> ListScope::selectedInMailbox(const Mailbox& mailbox) const {
    const std::size_t box = std::size_t(&mailbox - model_.mailboxes().data());
    const auto& locations = model_.messageLocations();
    const std::set<UUID>& selection = model_.selectedMessageIDs();
    std::vector<std::size_t> positions;
    positions.reserve(selection.size());
    for (const UUID& id : selection) {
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

std::vector<MessagePtr> ListScope::selectedMessages() const {
    std::vector<MessagePtr> chosen;
    const std::set<UUID>& selection = model_.selectedMessageIDs();
    // A mailbox's own list is searched by id through the location map, in time with the selection
    // rather than the list, once the map exists or the selection is large enough to pay for it.
    const Mailbox* mailbox = selection.empty() ? nullptr : mailboxListedInPlace();
    std::optional<std::vector<MessagePtr>> found;
    if (mailbox && (model_.locationsValid_ || selection.size() >= mapWorthySelection))
        found = selectedInMailbox(*mailbox);
    if (found) {
        chosen = std::move(*found);
    } else if (!selection.empty()) {
        for (const MessagePtr& message : currentMessages())
            if (selection.contains(message->id))
                chosen.push_back(message);
    }
    if (!chosen.empty())
        return chosen;
    if (MessagePtr focused = selectedMessage())
        chosen.push_back(std::move(focused));
    return chosen;
}

std::string ListScope::listTitle() const {
    if (model_.activeTag())
        return *model_.activeTag();
    if (const Mailbox* mailbox = selectedMailbox())
        return mailbox->displayName();
    return "Messages";
}

std::string ListScope::searchPrompt() const {
    if (model_.activeTag())
        return "Search in " + *model_.activeTag();
    if (const Mailbox* mailbox = selectedMailbox())
        return "Search in " + mailbox->displayName();
    return "Search emails\u2026";
}

void ListScope::showUnreadOnlyDidChange(bool previous) {
    if (model_.showUnreadOnly() == previous)
        return;
    model_.setOpenedWhileUnreadOnly({});
    if (!model_.showUnreadOnly())
        return;
    const std::vector<MessagePtr>& shown = currentMessages();
    const bool focusShown =
        model_.selectedMessageID() && std::any_of(shown.begin(), shown.end(), [&](const MessagePtr& m) {
            return m->id == *model_.selectedMessageID();
        });
    if (focusShown)
        return;
    model_.setSelectedMessageIDs({});
    const std::vector<MessagePtr>& after = currentMessages();
    model_.setSelectedMessageID(after.empty() ? std::nullopt : std::optional<UUID>(after.front()->id));
}

void ListScope::selectedMailboxIDDidChange(const std::optional<std::string>& previous) {
    if (model_.selectedMailboxID() == previous)
        return;
    model_.setSelectedMessageIDs({});
    model_.setOpenedWhileUnreadOnly({});
    if (model_.selectedMailboxID())
        model_.setActiveTag(std::nullopt);
    updateFilteredMessages();
}

void ListScope::reconcileSelection() {
    // The scope is read in place: a large mailbox is not copied, and each pass stops early.
    std::vector<MessagePtr> tagged;
    const std::vector<MessagePtr>& scope = scopeView(tagged);
    const bool focusInScope =
        model_.selectedMessageID() && std::any_of(scope.begin(), scope.end(), [&](const MessagePtr& message) {
            return message->id == *model_.selectedMessageID();
        });
    if (!focusInScope)
        model_.setSelectedMessageID(scope.empty() ? std::nullopt : std::optional<UUID>(scope.front()->id));
    // Taken after the focus moved: a list on screen answers a new focus at once by selecting it, and
    // intersecting the set from before would take that selection away again (and with it the focus).
    std::set<UUID> kept;
    for (const MessagePtr& message : scope) {
        if (kept.size() == model_.selectedMessageIDs().size())
            break;
        if (model_.selectedMessageIDs().contains(message->id))
            kept.insert(message->id);
    }
    model_.setSelectedMessageIDs(std::move(kept));
}

void ListScope::invalidateCurrentMessages() {
    if (currentMessagesCache_)
        InboxViewModel::releaseIfLarge(std::move(*currentMessagesCache_));
    currentMessagesCache_.reset();
}

} // namespace postlark

// InboxViewModelFiltering.cpp - the list's scope, search, unread-only filter and the texts derived from them.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

const Mailbox* InboxViewModel::selectedMailbox() const {
    return nullptr;
}

std::vector<MessagePtr> InboxViewModel::scopeMessages() const {
    return {};
}

std::vector<MessagePtr> InboxViewModel::messagesWithTag(std::string_view) const {
    return {};
}

void InboxViewModel::updateFilteredMessages() {}

bool InboxViewModel::messageMatchesSearchTerm(const EmailMessage&, std::string_view) const {
    return false;
}

const std::vector<MessagePtr>& InboxViewModel::currentMessages() const {
    if (!currentMessagesCache_)
        currentMessagesCache_.emplace();
    return *currentMessagesCache_;
}

void InboxViewModel::showUnreadOnlyDidChange(bool) {}

std::vector<MessagePtr> InboxViewModel::selectedMessages() const {
    return {};
}

std::string InboxViewModel::listTitle() const {
    return "Messages";
}

std::string InboxViewModel::searchPrompt() const {
    return "Search emails\u2026";
}

std::string InboxViewModel::deleteConfirmationMessage() const {
    return {};
}

std::map<std::string, std::int64_t>
InboxViewModel::reconcileTagCounts(const std::map<std::string, std::int64_t>&) const {
    return {};
}

const std::string& InboxViewModel::rawDisplayText() const {
    return rawContent_;
}

void InboxViewModel::invalidateDerived() {
    currentMessagesCache_.reset();
}

void InboxViewModel::invalidateLocations() {
    locationsValid_ = false;
}

void InboxViewModel::scheduleSearchIndexBuild() {}

} // namespace postlark

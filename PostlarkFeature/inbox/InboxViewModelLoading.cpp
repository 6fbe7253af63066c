// InboxViewModelLoading.cpp - loading the mailboxes, reconciling the selection, the focused message's source.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

QCoro::Task<> InboxViewModel::refresh() {
    co_return;
}

QCoro::Task<> InboxViewModel::runOneRefresh() {
    co_return;
}

QCoro::Task<> InboxViewModel::loadSelectedMessage() {
    co_return;
}

MessagePtr InboxViewModel::selectedMessage() const {
    return nullptr;
}

void InboxViewModel::applyLoadedMailboxes(std::vector<Mailbox>, std::uint64_t) {}

void InboxViewModel::reconcileSelection() {}

void InboxViewModel::noteArrival(const MessagePtr&) {}

void InboxViewModel::selectedMailboxIDDidChange(const std::optional<std::string>&) {}

} // namespace postlark

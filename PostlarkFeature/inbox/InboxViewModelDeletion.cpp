// InboxViewModelDeletion.cpp - deleting mailboxes and messages, the Trash and restoring from it.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

// Placeholders until deletion lands.

QCoro::Task<> InboxViewModel::deleteMailbox(Mailbox) {
    // Every coroutine in this file completes at its first co_return without touching mailboxes_ or
    // the store, so a caller awaiting one resumes straight away.
    co_return;
}

QCoro::Task<> InboxViewModel::deleteMailboxes(std::vector<Mailbox>) {
    co_return;
}

// Returns at once without reordering mailboxes_, whatever arguments it is given.
void InboxViewModel::moveMailboxes(std::set<std::size_t>, std::size_t) {}

QCoro::Task<> InboxViewModel::deleteMessages(std::vector<MessagePtr>) {
    co_return;
}

QCoro::Task<> InboxViewModel::confirmPendingDeletion() {
    co_return;
}

void InboxViewModel::cancelPendingDeletion() {
    // Cancelling only empties the pending id set. Mailboxes, selection and status text stay as
    // they were.
    pendingDeletionIDs_.clear();
}

QCoro::Task<> InboxViewModel::performDeletion(std::vector<MessagePtr>) {
    co_return;
}

QCoro::Task<> InboxViewModel::deleteMessage(MessagePtr) {
    co_return;
}

QCoro::Task<> InboxViewModel::permanentlyDeleteMessages(std::vector<MessagePtr>) {
    co_return;
}

QCoro::Task<> InboxViewModel::permanentlyDeleteMessage(MessagePtr) {
    co_return;
}

QCoro::Task<> InboxViewModel::restoreMessages(std::vector<MessagePtr>) {
    co_return;
}

QCoro::Task<> InboxViewModel::restoreMessage(MessagePtr) {
    co_return;
}

QCoro::Task<> InboxViewModel::emptyTrash() {
    co_return;
}

} // namespace postlark

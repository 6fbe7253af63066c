// InboxViewModelArrival.cpp - new-mail arrival, alerts and the backend's handlers.
#include "inbox/InboxViewModel.hpp"

#include "text/CaseFolding.hpp"

#include <algorithm>
#include <utility>

namespace postlark {

// Arrivals from the backend go straight to handleIncoming, and the task it returns is not awaited
// here.
void InboxViewModel::onMessageArrived(const MessagePtr& message) {
    handleIncoming(message);
}

// Any other change the backend reports reloads everything through refresh, which queues behind a
// refresh already running.
void InboxViewModel::onDataChanged() {
    refresh();
}

// Placeholder until arrival handling lands: the message is inserted, nothing else happens.
QCoro::Task<> InboxViewModel::handleIncoming(MessagePtr message) {
    insertIncoming(message);
    co_return;
}

// Keeps each mailbox newest first. With times 9, 7, 5, a new message timed 7 lands after the
// existing 7 and before the 5.
void InboxViewModel::insertIncoming(const MessagePtr& message) {
    auto target = std::find_if(mailboxes_.begin(), mailboxes_.end(),
                               [&](const Mailbox& mailbox) { return mailbox.name == message->folder; });
    if (target == mailboxes_.end()) {
        insertMailbox(message->folder, {message});
        return;
    }
    const auto& messages = target->messages;
    // An id already listed leaves the list unchanged.
    if (std::any_of(messages.begin(), messages.end(),
                    [&](const MessagePtr& m) { return m->id == message->id; }))
        return;
    // The mailbox goes in as a position, since the lambda works on the vector that modifyMailboxes
    // hands it.
    const std::size_t index = static_cast<std::size_t>(target - mailboxes_.begin());
    modifyMailboxes([&](std::vector<Mailbox>& boxes) {
        auto& list = boxes[index].messages;
        auto before = std::find_if(list.begin(), list.end(),
                                   [&](const MessagePtr& m) { return m->receivedAt < message->receivedAt; });
        list.insert(before, message);
    });
}

void InboxViewModel::insertMailbox(std::string name, std::vector<MessagePtr> messages) {
    modifyMailboxes([&](std::vector<Mailbox>& boxes) {
        auto before = boxes.end();
        // Trash always goes last. Any other name goes before Trash or before the first name that
        // sorts after it, ignoring case, so Beta lands between Alpha and zeta.
        if (name != trashFolderName) {
            const std::string lowered = CaseFolding::lowercased(name);
            before = std::find_if(boxes.begin(), boxes.end(), [&](const Mailbox& mailbox) {
                return mailbox.isTrash() || CaseFolding::lowercased(mailbox.name) > lowered;
            });
        }
        boxes.insert(before, Mailbox{std::move(name), std::move(messages)});
    });
}

void InboxViewModel::postNewMailNotification(const EmailMessage&) {}

void InboxViewModel::updateDockBadge() {}

} // namespace postlark

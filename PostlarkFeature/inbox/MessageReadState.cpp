// MessageReadState.cpp - marking messages read and unread.
#include "inbox/MessageReadState.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ErrorDescription.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListScope.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/SearchTextCache.hpp"

#include <exception>
#include <set>
#include <utility>

namespace postlark {

namespace {

/// How a batch of read-flag writes ended: how many were written before the first failure, if any.
struct ReadWriteOutcome {
    std::size_t written = 0;
    std::optional<std::string> failure;
};

} // namespace

MessageReadState::MessageReadState(InboxViewModel& model) : model_(model) {}

QCoro::Task<> MessageReadState::markAsRead(std::vector<MessagePtr> messages) {
    co_await setReadState(true, std::move(messages), std::string("read"), std::nullopt);
}

QCoro::Task<> MessageReadState::markAsUnread(std::vector<MessagePtr> messages) {
    co_await setReadState(false, std::move(messages), std::string("unread"), std::nullopt);
}

QCoro::Task<> MessageReadState::markMessageAsRead(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(true, std::move(one), std::string("read"), std::string("Marked as read"));
}

QCoro::Task<> MessageReadState::markMessageAsUnread(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(false, std::move(one), std::string("unread"), std::string("Marked as unread"));
}

QCoro::Task<> MessageReadState::markAllAsRead() {
    co_await setReadState(true, model_.scope().scopeMessages(), std::string("read"), std::nullopt);
}

QCoro::Task<> MessageReadState::setReadState(bool target, std::vector<MessagePtr> messages, std::string verb,
                                             std::optional<std::string> fixedText) {
    QPointer<InboxViewModel> self(&model_);
    if (messages.empty())
        co_return;
    // Only ids count: the caller's records may be stale.
    std::vector<UUID> changed;
    for (const MessagePtr& message : messages) {
        std::optional<InboxViewModel::MessageLocation> location = model_.locateMessage(message->id);
        if (!location || model_.mailboxes()[location->mailbox].messages[location->message]->isRead == target)
            continue;
        setLoadedReadFlag(location->mailbox, location->message, target);
        changed.push_back(message->id);
    }
    if (changed.empty())
        co_return;
    model_.modifyOpenedWhileUnreadOnly([&](std::set<UUID>& opened) {
        for (const UUID& id : changed)
            opened.erase(id);
    });
    model_.alerts().updateLauncherBadge();
    model_.scope().updateFilteredMessages();

    // The flag goes onto the store's current version of each message, so tags set through the HTTP
    // API since the last refresh survive; a message gone from the store by its turn is skipped.
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    auto write = [storage, ids = changed, target] {
        ReadWriteOutcome outcome;
        for (const UUID& id : ids) {
            try {
                storage->setReadState(id, target);
            } catch (const std::exception& error) {
                outcome.failure = localizedDescription(error);
                break;
            }
            ++outcome.written;
        }
        return outcome;
    };
    beginWrite();
    ReadWriteOutcome outcome = co_await onTaskPool(std::move(write));
    if (!self)
        co_return;
    endWrite();
    if (outcome.failure) {
        model_.setStatusMessage("Failed to mark messages as " + verb + ": " + *outcome.failure);
        co_return;
    }
    const std::size_t count = changed.size();
    if (count == 1 && fixedText)
        model_.setStatusMessage(*fixedText);
    else
        model_.setStatusMessage("Marked " + std::to_string(count) +
                                (count == 1 ? " message as " : " messages as ") + verb);
}

QCoro::Task<> MessageReadState::markOpenedMessageRead(MessagePtr message) {
    QPointer<InboxViewModel> self(&model_);
    std::optional<InboxViewModel::MessageLocation> location = model_.locateMessage(message);
    if (!location || model_.mailboxes()[location->mailbox].messages[location->message]->isRead)
        co_return;
    if (model_.showUnreadOnly())
        model_.modifyOpenedWhileUnreadOnly([&](std::set<UUID>& opened) { opened.insert(message->id); });
    setLoadedReadFlag(location->mailbox, location->message, true);
    model_.alerts().updateLauncherBadge();

    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    auto write = [storage, id = message->id]() -> std::optional<std::string> {
        try {
            storage->setReadState(id, true);
            return std::nullopt;
        } catch (const std::exception& error) {
            return localizedDescription(error);
        }
    };
    beginWrite();
    std::optional<std::string> failure = co_await onTaskPool(std::move(write));
    if (!self)
        co_return;
    endWrite();
    if (failure)
        model_.setStatusMessage("Failed to update message state: " + *failure);
}

void MessageReadState::setLoadedReadFlag(std::size_t mailbox, std::size_t message, bool isRead) {
    // Shared records are never changed: the list gets a changed copy, still light when the loaded
    // one was, so the viewer keeps reading its bodies from disk; its search text goes with it.
    MessagePtr& loaded = model_.mailboxes_[mailbox].messages[message];
    EmailMessage changed = *loaded;
    changed.isRead = isRead;
    MessagePtr copy = LightRecord::withChanges(loaded, std::move(changed));
    SearchTextCache::carryOver(loaded, copy);
    loaded = std::move(copy);
    model_.scope().invalidateCurrentMessages();
    emit model_.mailboxesChanged();
}

void MessageReadState::beginWrite() {
    ++writesInFlight_;
    ++writesStarted_;
}

void MessageReadState::endWrite() {
    --writesInFlight_;
    if (writesInFlight_ == 0 && refreshAfterWrites_) {
        refreshAfterWrites_ = false;
        model_.refresh();
    }
}

} // namespace postlark

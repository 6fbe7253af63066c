// InboxViewModelReadState.cpp - marking messages read and unread.
#include "inbox/InboxViewModel.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ErrorDescription.hpp"
#include "inbox/InboxBackend.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/SearchTextCache.hpp"

#include <exception>
#include <utility>

namespace postlark {

namespace {

/// How a batch of read-flag writes ended: how many were written before the first failure, if any.
struct ReadWriteOutcome {
    std::size_t written = 0;
    std::optional<std::string> failure;
};

} // namespace

QCoro::Task<> InboxViewModel::markAsRead(std::vector<MessagePtr> messages) {
    co_await setReadState(true, std::move(messages), std::string("read"), std::nullopt);
}

QCoro::Task<> InboxViewModel::markAsUnread(std::vector<MessagePtr> messages) {
    co_await setReadState(false, std::move(messages), std::string("unread"), std::nullopt);
}

QCoro::Task<> InboxViewModel::markMessageAsRead(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(true, std::move(one), std::string("read"), std::string("Marked as read"));
}

QCoro::Task<> InboxViewModel::markMessageAsUnread(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(false, std::move(one), std::string("unread"), std::string("Marked as unread"));
}

QCoro::Task<> InboxViewModel::markAllAsRead() {
    co_await setReadState(true, scopeMessages(), std::string("read"), std::nullopt);
}

QCoro::Task<> InboxViewModel::setReadState(bool target, std::vector<MessagePtr> messages, std::string verb,
                                           std::optional<std::string> fixedText) {
    QPointer<InboxViewModel> self(this);
    if (messages.empty())
        co_return;
    // Only ids count: the caller's records may be stale.
    std::vector<UUID> changed;
    for (const MessagePtr& message : messages) {
        std::optional<MessageLocation> location = locateMessage(message->id);
        if (!location || mailboxes_[location->mailbox].messages[location->message]->isRead == target)
            continue;
        setLoadedReadFlag(*location, target);
        changed.push_back(message->id);
    }
    if (changed.empty())
        co_return;
    modifyOpenedWhileUnreadOnly([&](std::set<UUID>& opened) {
        for (const UUID& id : changed)
            opened.erase(id);
    });
    alerts_->updateLauncherBadge();
    updateFilteredMessages();

    // The flag goes onto the store's current version of each message, so tags set through the HTTP
    // API since the last refresh survive; a message gone from the store by its turn is skipped.
    std::shared_ptr<EmailStorage> storage = backend_->sharedStorage();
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
    beginReadWrite();
    ReadWriteOutcome outcome = co_await onTaskPool(std::move(write));
    if (!self)
        co_return;
    endReadWrite();
    if (outcome.failure) {
        setStatusMessage("Failed to mark messages as " + verb + ": " + *outcome.failure);
        co_return;
    }
    const std::size_t count = changed.size();
    if (count == 1 && fixedText)
        setStatusMessage(*fixedText);
    else
        setStatusMessage("Marked " + std::to_string(count) + (count == 1 ? " message as " : " messages as ") +
                         verb);
}

QCoro::Task<> InboxViewModel::markOpenedMessageRead(MessagePtr message) {
    QPointer<InboxViewModel> self(this);
    std::optional<MessageLocation> location = locateMessage(message);
    if (!location || mailboxes_[location->mailbox].messages[location->message]->isRead)
        co_return;
    if (showUnreadOnly_)
        modifyOpenedWhileUnreadOnly([&](std::set<UUID>& opened) { opened.insert(message->id); });
    setLoadedReadFlag(*location, true);
    alerts_->updateLauncherBadge();

    std::shared_ptr<EmailStorage> storage = backend_->sharedStorage();
    auto write = [storage, id = message->id]() -> std::optional<std::string> {
        try {
            storage->setReadState(id, true);
            return std::nullopt;
        } catch (const std::exception& error) {
            return localizedDescription(error);
        }
    };
    beginReadWrite();
    std::optional<std::string> failure = co_await onTaskPool(std::move(write));
    if (!self)
        co_return;
    endReadWrite();
    if (failure)
        setStatusMessage("Failed to update message state: " + *failure);
}

std::optional<InboxViewModel::MessageLocation> InboxViewModel::locateMessage(const UUID& id) const {
    if (!locationsValid_ && lookupsSinceChange_++ == 0) {
        // A refresh looks up one message (the opened one): a scan costs far less than a map of
        // every message, which is built only once lookups repeat.
        for (std::size_t box = 0; box < mailboxes_.size(); ++box)
            for (std::size_t index = 0; index < mailboxes_[box].messages.size(); ++index)
                if (mailboxes_[box].messages[index]->id == id)
                    return MessageLocation{box, index};
        return std::nullopt;
    }
    const auto& locations = messageLocations();
    auto found = locations.find(id);
    if (found == locations.end())
        return std::nullopt;
    return found->second;
}

std::optional<InboxViewModel::MessageLocation> InboxViewModel::locateMessage(const MessagePtr& message) const {
    if (!locationsValid_) {
        // Opening a message after a change must not build the map of every id on the main thread
        // (tens of milliseconds at 100,000 messages, mostly its memory's first touch).
        for (std::size_t box = 0; box < mailboxes_.size(); ++box) {
            const std::vector<MessagePtr>& messages = mailboxes_[box].messages;
            for (std::size_t index = 0; index < messages.size(); ++index)
                if (messages[index] == message)
                    return MessageLocation{box, index};
        }
    }
    return locateMessage(message->id);
}

const std::unordered_map<UUID, InboxViewModel::MessageLocation>& InboxViewModel::messageLocations() const {
    if (!locationsValid_) {
        // Rebuilt lazily after a structural change; the first occurrence of an id wins.
        locations_.clear();
        std::size_t count = 0;
        for (const Mailbox& mailbox : mailboxes_)
            count += mailbox.messages.size();
        locations_.reserve(count); // one table, not a rehash per doubling
        for (std::size_t box = 0; box < mailboxes_.size(); ++box)
            for (std::size_t index = 0; index < mailboxes_[box].messages.size(); ++index)
                locations_.emplace(mailboxes_[box].messages[index]->id, MessageLocation{box, index});
        locationsValid_ = true;
    }
    return locations_;
}

void InboxViewModel::replaceLoadedRecord(const MessageLocation& location, MessagePtr record) {
    mailboxes_[location.mailbox].messages[location.message] = std::move(record);
    invalidateDerived();
    emit mailboxesChanged();
}

void InboxViewModel::setLoadedReadFlag(const MessageLocation& location, bool isRead) {
    // Shared records are never changed: the list gets a changed copy, still light when the loaded
    // one was, so the viewer keeps reading its bodies from disk; its search text goes with it.
    const MessagePtr& loaded = mailboxes_[location.mailbox].messages[location.message];
    EmailMessage changed = *loaded;
    changed.isRead = isRead;
    MessagePtr copy = LightRecord::withChanges(loaded, std::move(changed));
    SearchTextCache::carryOver(loaded, copy);
    replaceLoadedRecord(location, std::move(copy));
}

void InboxViewModel::beginReadWrite() {
    ++readWritesInFlight_;
    ++readWritesStarted_;
}

void InboxViewModel::endReadWrite() {
    --readWritesInFlight_;
    if (readWritesInFlight_ == 0 && refreshAfterReadWrites_) {
        refreshAfterReadWrites_ = false;
        refresh();
    }
}

} // namespace postlark

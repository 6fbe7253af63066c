// MessageOperations.cpp - deleting mailboxes and messages, the Trash and restoring from it, tag changes.
#include "inbox/MessageOperations.hpp"

#include "inbox/ErrorDescription.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListScope.hpp"
#include "model/MessageTags.hpp"
#include "platform/ReleaseOnTaskPool.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/EmailStorage.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

/// What the store is asked to do with one message.
enum class StoreAction { moveToTrash, deletePermanently, restore };

StoreAction deletionFor(const EmailMessage& message) {
    return message.isInTrash() ? StoreAction::deletePermanently : StoreAction::moveToTrash;
}

struct Step {
    StoreAction action;
    MessagePtr message;
};

/// How a batch ended: what was done before the first failure, and that failure's description.
struct BatchOutcome {
    std::int64_t movedToTrash = 0;
    std::int64_t permanentlyDeleted = 0;
    std::int64_t restored = 0;
    std::optional<std::string> failure;
};

/// "1 email" / "<n> emails" and the like: the noun gets `plural` unless n is 1.
std::string counted(std::int64_t n, const std::string& noun, const std::string& plural) {
    return std::to_string(n) + " " + (n == 1 ? noun : plural);
}

/// The part of a status line that tells how many messages a deletion left in place and why.
std::string notDeleted(const EmailStorage::PartialDeletion& partial) {
    return std::to_string(partial.failed) + " could not be deleted: " + partial.reason;
}

/// Runs the steps one store call at a time on the task pool, back on the main thread between two, so
/// arrivals and other actions interleave with a long batch. Stops at the first failure, or when the
/// view model is gone.
QCoro::Task<BatchOutcome> runSteps(QPointer<InboxViewModel> self, std::shared_ptr<EmailStorage> storage,
                                   std::vector<Step> steps) {
    BatchOutcome outcome;
    for (const Step& step : steps) {
        try {
            auto work = [storage, step] {
                switch (step.action) {
                case StoreAction::moveToTrash:
                    storage->moveToTrash(*step.message);
                    return;
                case StoreAction::deletePermanently:
                    storage->deletePermanently(*step.message);
                    return;
                case StoreAction::restore:
                    storage->restore(*step.message);
                    return;
                }
            };
            co_await onTaskPool(std::move(work));
        } catch (const std::exception& error) {
            outcome.failure = localizedDescription(error);
            break;
        }
        switch (step.action) {
        case StoreAction::moveToTrash:
            ++outcome.movedToTrash;
            break;
        case StoreAction::deletePermanently:
            ++outcome.permanentlyDeleted;
            break;
        case StoreAction::restore:
            ++outcome.restored;
            break;
        }
        if (!self)
            break;
    }
    // The steps may hold the last references to the records the store has replaced or dropped.
    releaseOnTaskPool(std::move(steps));
    co_return outcome;
}

using MessageStoreAction = MessageOperations::MessageStoreAction;

std::vector<Step> stepsFor(const std::vector<MessagePtr>& messages, MessageStoreAction action) {
    std::vector<Step> steps;
    steps.reserve(messages.size());
    for (const MessagePtr& message : messages) {
        switch (action) {
        case MessageStoreAction::byFolder:
            steps.push_back({deletionFor(*message), message});
            break;
        case MessageStoreAction::deletePermanently:
            steps.push_back({StoreAction::deletePermanently, message});
            break;
        case MessageStoreAction::restore:
            steps.push_back({StoreAction::restore, message});
            break;
        }
    }
    return steps;
}

} // namespace

MessageOperations::MessageOperations(InboxViewModel& model, DesktopServices services)
    : model_(model), services_(services) {}

// Mailboxes.

QCoro::Task<> MessageOperations::deleteMailbox(Mailbox mailbox) {
    // The store counts what it removes: mail may have arrived since the caller's copy was taken.
    auto removed = std::make_shared<std::int64_t>(0);
    // Some messages gone and the others kept: the mailbox stays, and the line says both counts.
    auto partial = std::make_shared<std::optional<EmailStorage::PartialDeletion>>();
    auto work = [removed, partial, name = mailbox.name](EmailStorage& storage) {
        try {
            *removed = storage.deleteMailbox(name);
        } catch (const EmailStorage::PartialDeletion& error) {
            *partial = error;
        }
    };
    auto clear = [this, partial, name = mailbox.name] {
        if (!*partial)
            clearSelectionOfDeletedMailbox(name);
    };
    auto success = [removed, partial, name = mailbox.name] {
        if (*partial)
            return "Deleted " + counted((*partial)->deleted, "message", "messages") + " of inbox '" + name +
                   "'; " + notDeleted(**partial);
        return "Deleted inbox '" + name + "' with " + counted(*removed, "message", "messages");
    };
    std::string failure = "Failed to delete inbox: ";
    co_await runStoreAction(std::move(work), std::move(failure), std::move(success), std::move(clear));
}

QCoro::Task<> MessageOperations::deleteMailboxes(std::vector<Mailbox> mailboxes) {
    QPointer<InboxViewModel> self(&model_);
    InboxViewModel::BusyScope busy(model_);
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    std::int64_t deleted = 0;
    std::int64_t messages = 0;
    std::optional<EmailStorage::PartialDeletion> partial; // the messages kept over all mailboxes
    for (const Mailbox& mailbox : mailboxes) {
        if (mailbox.isTrash())
            continue;
        messages += static_cast<std::int64_t>(mailbox.messages.size());
        bool succeeded = true;
        try {
            auto work = [storage, name = mailbox.name] { storage->deleteMailbox(name); };
            co_await onTaskPool(std::move(work));
        } catch (const EmailStorage::PartialDeletion& error) {
            // The mailbox stays with the messages it kept, which the line counts apart.
            succeeded = false;
            messages -= error.failed;
            partial = partial ? EmailStorage::PartialDeletion(partial->deleted + error.deleted,
                                                              partial->failed + error.failed, partial->reason)
                              : error;
        } catch (const std::exception&) {
            succeeded = false; // skipped: the others are still attempted
        }
        if (!self)
            co_return;
        if (succeeded) {
            ++deleted;
            clearSelectionOfDeletedMailbox(mailbox.name);
        }
    }
    co_await model_.refresh();
    if (!self)
        co_return;
    if (deleted > 0)
        model_.setStatusMessage("Deleted " + counted(deleted, "inbox", "inboxes") + " with " +
                                counted(messages, "message", "messages") +
                                (partial ? "; " + notDeleted(*partial) : std::string()));
    else if (partial)
        model_.setStatusMessage("Deleted " + counted(partial->deleted, "message", "messages") + "; " +
                                notDeleted(*partial));
}

void MessageOperations::clearSelectionOfDeletedMailbox(const std::string& name) {
    if (model_.selectedMailboxID() != name)
        return;
    model_.setSelectedMailboxID(std::nullopt);
    model_.setSelectedMessageID(std::nullopt);
}

// Messages.

QCoro::Task<> MessageOperations::deleteMessages(std::vector<MessagePtr> messages) {
    if (messages.empty())
        co_return;
    const bool anyInTrash =
        std::any_of(messages.begin(), messages.end(), [](const MessagePtr& m) { return m->isInTrash(); });
    if (!anyInTrash) {
        co_await performDeletion(std::move(messages));
        co_return;
    }
    pendingDeletionIDs_.clear();
    for (const MessagePtr& message : messages)
        pendingDeletionIDs_.push_back(message->id);
    model_.setDeleteConfirmationCount(static_cast<std::int64_t>(messages.size()));
    model_.setDeleteConfirmationMailboxName(model_.scope().listTitle());
    model_.setDeleteConfirmationIsPermanent(true);
    model_.setShowingDeleteConfirmation(true);
}

QCoro::Task<> MessageOperations::confirmPendingDeletion() {
    QPointer<InboxViewModel> self(&model_);
    std::vector<UUID> staged = std::exchange(pendingDeletionIDs_, {});
    if (staged.empty())
        co_return;
    // The staged messages as loaded now (a search or a move may have taken them out of the list):
    // those shown first in list order, then the others in the order staged. One already gone is
    // skipped.
    std::unordered_set<UUID> wanted(staged.begin(), staged.end());
    std::vector<MessagePtr> targets;
    for (const MessagePtr& shown : model_.scope().currentMessages())
        if (wanted.erase(shown->id) > 0)
            if (auto location = model_.locateMessage(shown->id))
                targets.push_back(model_.mailboxes()[location->mailbox].messages[location->message]);
    for (const UUID& id : staged)
        if (wanted.erase(id) > 0)
            if (auto location = model_.locateMessage(id))
                targets.push_back(model_.mailboxes()[location->mailbox].messages[location->message]);
    if (targets.empty())
        co_return;

    InboxViewModel::BusyScope busy(model_);
    const bool single = targets.size() == 1;
    BatchOutcome outcome = co_await runSteps(self, model_.backend().sharedStorage(),
                                             stepsFor(targets, MessageStoreAction::byFolder));
    InboxViewModel::releaseIfLarge(std::move(targets));
    if (!self)
        co_return;
    if (outcome.failure) {
        model_.setStatusMessage((single ? "Failed to delete message: " : "Failed to delete messages: ") +
                                *outcome.failure);
        co_return;
    }
    co_await model_.refresh();
    if (!self)
        co_return;
    // Each message went by its own folder, so the line says what happened to each kind.
    const std::int64_t deleted = outcome.permanentlyDeleted;
    const std::int64_t moved = outcome.movedToTrash;
    if (deleted > 0 && moved > 0)
        model_.setStatusMessage("Permanently deleted " + counted(deleted, "email", "emails") + " and moved " +
                                std::to_string(moved) + " to Trash");
    else if (deleted > 0)
        model_.setStatusMessage("Permanently deleted " + counted(deleted, "email", "emails"));
    else
        model_.setStatusMessage("Moved " + counted(moved, "email", "emails") + " to Trash");
}

void MessageOperations::cancelPendingDeletion() {
    pendingDeletionIDs_.clear();
}

QCoro::Task<> MessageOperations::performDeletion(std::vector<MessagePtr> messages) {
    if (messages.empty())
        co_return;
    if (messages.size() == 1) {
        co_await deleteMessage(std::move(messages.front()));
        co_return;
    }
    // The wording follows the first message, as the list's Delete reports it.
    const std::string n = std::to_string(messages.size());
    std::string success = messages.front()->isInTrash() ? "Permanently deleted " + n + " emails"
                                                        : "Moved " + n + " emails to Trash";
    std::string failure = "Failed to delete messages: ";
    co_await runMessageBatch(std::move(messages), MessageStoreAction::byFolder, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::deleteMessage(MessagePtr message) {
    std::string success = message->isInTrash() ? "Permanently deleted 1 email" : "Moved 1 email to Trash";
    std::string failure = "Failed to delete message: ";
    std::vector<MessagePtr> one{std::move(message)};
    co_await runMessageBatch(std::move(one), MessageStoreAction::byFolder, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::permanentlyDeleteMessages(std::vector<MessagePtr> messages) {
    if (messages.empty())
        co_return;
    if (messages.size() == 1) {
        co_await permanentlyDeleteMessage(std::move(messages.front()));
        co_return;
    }
    std::string success = "Permanently deleted " + std::to_string(messages.size()) + " emails";
    std::string failure = "Failed to permanently delete messages: ";
    co_await runMessageBatch(std::move(messages), MessageStoreAction::deletePermanently, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::permanentlyDeleteMessage(MessagePtr message) {
    std::string success = "Permanently deleted 1 email";
    std::string failure = "Failed to permanently delete message: ";
    std::vector<MessagePtr> one{std::move(message)};
    co_await runMessageBatch(std::move(one), MessageStoreAction::deletePermanently, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::restoreMessages(std::vector<MessagePtr> messages) {
    // Only Trash messages can be restored; the store would refuse any other and end the batch.
    std::erase_if(messages, [](const MessagePtr& message) { return !message->isInTrash(); });
    if (messages.empty())
        co_return;
    if (messages.size() == 1) {
        co_await restoreMessage(std::move(messages.front()));
        co_return;
    }
    std::string success = "Restored " + std::to_string(messages.size()) + " emails";
    std::string failure = "Failed to restore messages: ";
    co_await runMessageBatch(std::move(messages), MessageStoreAction::restore, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::restoreMessage(MessagePtr message) {
    std::string success = "Restored email to '" +
                          message->originalFolder.value_or(std::string(EmailStorage::restoredFolderName)) +
                          "'";
    std::string failure = "Failed to restore message: ";
    std::vector<MessagePtr> one{std::move(message)};
    co_await runMessageBatch(std::move(one), MessageStoreAction::restore, std::move(failure),
                             std::move(success));
}

QCoro::Task<> MessageOperations::emptyTrash() {
    // Counted from the loaded Trash before the store is touched.
    std::int64_t count = 0;
    const std::vector<Mailbox>& mailboxes = model_.mailboxes();
    auto trash =
        std::find_if(mailboxes.begin(), mailboxes.end(), [](const Mailbox& m) { return m.isTrash(); });
    if (trash != mailboxes.end())
        count = static_cast<std::int64_t>(trash->messages.size());
    // Some messages gone and the others kept: they are counted by the store, and the line says both.
    auto partial = std::make_shared<std::optional<EmailStorage::PartialDeletion>>();
    auto work = [partial](EmailStorage& storage) {
        try {
            storage.emptyTrash();
        } catch (const EmailStorage::PartialDeletion& error) {
            *partial = error;
        }
    };
    auto success = [count, partial] {
        if (*partial)
            return "Permanently deleted " + counted((*partial)->deleted, "email", "emails") +
                   " from Trash; " + notDeleted(**partial);
        return count == 1 ? std::string("Permanently deleted 1 email from Trash")
                          : "Permanently deleted " + std::to_string(count) + " emails from Trash";
    };
    std::string failure = "Failed to empty trash: ";
    co_await runStoreAction(std::move(work), std::move(failure), std::move(success), {});
}

// Tags.

QCoro::Task<> MessageOperations::addTag(std::string tag, MessagePtr message) {
    std::optional<std::string> normalized = MessageTags::normalizeTag(tag);
    if (!normalized)
        co_return;
    // The store adds to its current version, so a change made meanwhile through the HTTP API survives;
    // the loaded copy only names the message.
    auto work = [message, tags = std::vector<std::string>{*normalized}](EmailStorage& storage) {
        storage.addTags(*message, tags);
    };
    auto success = [text = "Tagged " + *normalized] { return text; };
    std::string failure = "Failed to add tag: ";
    co_await runStoreAction(std::move(work), std::move(failure), std::move(success), {});
}

QCoro::Task<> MessageOperations::removeTag(std::string tag, MessagePtr message) {
    // Passed on as given: the store compares it ignoring case, and the line quotes it unchanged.
    auto work = [message, tags = std::vector<std::string>{tag}](EmailStorage& storage) {
        storage.removeTags(*message, tags);
    };
    auto success = [text = "Removed tag " + tag] { return text; };
    std::string failure = "Failed to remove tag: ";
    co_await runStoreAction(std::move(work), std::move(failure), std::move(success), {});
}

// Action frames.

QCoro::Task<> MessageOperations::runStoreAction(std::function<void(EmailStorage&)> work,
                                                std::string failurePrefix,
                                                std::function<std::string()> successText,
                                                std::function<void()> beforeRefresh) {
    QPointer<InboxViewModel> self(&model_);
    InboxViewModel::BusyScope busy(model_);
    std::optional<std::string> failure;
    try {
        auto run = [storage = model_.backend().sharedStorage(), work = std::move(work)] { work(*storage); };
        co_await onTaskPool(std::move(run));
    } catch (const std::exception& error) {
        failure = localizedDescription(error);
    }
    if (!self)
        co_return;
    if (failure) {
        model_.setStatusMessage(failurePrefix + *failure);
        co_return;
    }
    if (beforeRefresh)
        beforeRefresh();
    co_await model_.refresh();
    if (!self)
        co_return;
    model_.setStatusMessage(successText());
}

QCoro::Task<> MessageOperations::runMessageBatch(std::vector<MessagePtr> messages, MessageStoreAction action,
                                                 std::string failurePrefix, std::string successText) {
    QPointer<InboxViewModel> self(&model_);
    InboxViewModel::BusyScope busy(model_);
    BatchOutcome outcome =
        co_await runSteps(self, model_.backend().sharedStorage(), stepsFor(messages, action));
    InboxViewModel::releaseIfLarge(std::move(messages));
    if (!self)
        co_return;
    if (outcome.failure) {
        model_.setStatusMessage(failurePrefix + *outcome.failure);
        co_return;
    }
    co_await model_.refresh();
    if (!self)
        co_return;
    model_.setStatusMessage(successText);
}

} // namespace postlark

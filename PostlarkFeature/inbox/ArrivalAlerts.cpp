// ArrivalAlerts.cpp - new-mail arrival and alerts of the inbox state.
#include "inbox/ArrivalAlerts.hpp"

#include "inbox/InboxViewModel.hpp"
#include "platform/LauncherBadge.hpp"
#include "platform/Notifier.hpp"
#include "platform/SoundPlayer.hpp"
#include "platform/SystemLog.hpp"
#include "text/CaseFolding.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace postlark {

namespace {

/// Merges `added` (not yet in `list`) into a newest-first list: each goes before the first message
/// received earlier than it, after those received at the same time, and arrivals received at the
/// same time keep their arrival order. One pass, however many are added.
void mergeNewestFirst(std::vector<MessagePtr>& list, std::vector<MessagePtr> added) {
    std::stable_sort(added.begin(), added.end(),
                     [](const MessagePtr& a, const MessagePtr& b) { return b->receivedAt < a->receivedAt; });
    std::vector<MessagePtr> merged;
    merged.reserve(list.size() + added.size());
    auto existing = list.begin();
    for (MessagePtr& message : added) {
        while (existing != list.end() && !((*existing)->receivedAt < message->receivedAt))
            merged.push_back(std::move(*existing++));
        merged.push_back(std::move(message));
    }
    merged.insert(merged.end(), std::make_move_iterator(existing), std::make_move_iterator(list.end()));
    list = std::move(merged);
}

/// Inserts a mailbox where the store would list it: by case-folded name, then by the name's bytes,
/// the Trash last.
void insertMailboxSorted(std::vector<Mailbox>& boxes, std::string name, std::vector<MessagePtr> messages) {
    auto before = boxes.end();
    if (name != trashFolderName) {
        const std::string lowered = CaseFolding::lowercased(name);
        before = std::find_if(boxes.begin(), boxes.end(), [&](const Mailbox& mailbox) {
            if (mailbox.isTrash())
                return true;
            const std::string other = CaseFolding::lowercased(mailbox.name);
            return other != lowered ? other > lowered : mailbox.name > name;
        });
    }
    boxes.insert(before, Mailbox{std::move(name), std::move(messages)});
}

/// One folder's share of a batch: its new messages and, when loaded, the mailbox they go into.
struct FolderArrivals {
    std::string folder;
    std::optional<std::size_t> mailbox;
    std::vector<MessagePtr> messages;
};

} // namespace

ArrivalAlerts::ArrivalAlerts(InboxViewModel& model, DesktopServices services)
    : model_(model), services_(services) {}

void ArrivalAlerts::queueArrival(const MessagePtr& message) {
    if (batch_.add(message))
        scheduleArrivalDrain();
}

void ArrivalAlerts::scheduleArrivalDrain() {
    const auto delay = batch_.delayBeforeDrain(ArrivalBatch::Clock::now());
    // A zero delay still waits for the loop, so arrivals already queued behind this one join it. The
    // view model is the timer's context: this part goes with it.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), &model_,
                       [this] { drainArrivals(); });
}

QCoro::Task<> ArrivalAlerts::drainArrivals() {
    QPointer<InboxViewModel> self(&model_);
    std::vector<MessagePtr> batch = batch_.take(ArrivalBatch::Clock::now());
    co_await handleIncomingBatch(std::move(batch));
    if (self && batch_.finish())
        scheduleArrivalDrain();
}

QCoro::Task<> ArrivalAlerts::handleIncoming(MessagePtr message) {
    std::vector<MessagePtr> batch{std::move(message)};
    co_await handleIncomingBatch(std::move(batch));
}

QCoro::Task<> ArrivalAlerts::handleIncomingBatch(std::vector<MessagePtr> batch) {
    if (batch.empty())
        co_return;
    QPointer<InboxViewModel> self(&model_);
    insertIncomingBatch(batch);
    if (!model_.selectedMailboxID() && !model_.activeTag() && !model_.mailboxes().empty())
        model_.setSelectedMailboxID(model_.mailboxes().front().name);
    const std::vector<MessagePtr> scope = model_.scopeMessages();
    const std::optional<UUID>& focused = model_.selectedMessageID();
    if (scope.empty()) {
        model_.setSelectedMessageID(std::nullopt);
    } else if (!focused || std::none_of(scope.begin(), scope.end(),
                                        [&](const MessagePtr& message) { return message->id == *focused; })) {
        model_.setSelectedMessageID(scope.front()->id);
    }
    model_.updateFilteredMessages();
    co_await model_.loadSelectedMessage();
    if (!self)
        co_return;
    if (model_.playSoundOnNewMail())
        services_.soundPlayer.playNewMailSound();
    postNewMailNotification(*batch.back());
    updateLauncherBadge();
}

void ArrivalAlerts::insertIncoming(const MessagePtr& message) {
    insertIncomingBatch({message});
}

void ArrivalAlerts::insertIncomingBatch(const std::vector<MessagePtr>& batch) {
    // Group by folder in order of first arrival; a message delivered twice counts once.
    const std::vector<Mailbox>& mailboxes = model_.mailboxes();
    std::vector<FolderArrivals> groups;
    std::unordered_set<UUID> seen;
    for (const MessagePtr& message : batch) {
        if (!seen.insert(message->id).second)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const FolderArrivals& g) { return g.folder == message->folder; });
        if (group == groups.end()) {
            auto mailbox = std::find_if(mailboxes.begin(), mailboxes.end(),
                                        [&](const Mailbox& m) { return m.name == message->folder; });
            std::optional<std::size_t> index;
            if (mailbox != mailboxes.end())
                index = static_cast<std::size_t>(mailbox - mailboxes.begin());
            group = groups.insert(groups.end(), FolderArrivals{message->folder, index, {}});
        }
        group->messages.push_back(message);
    }
    // Messages already loaded in their mailbox stay as they are: one pass over each mailbox.
    bool changes = false;
    for (FolderArrivals& group : groups) {
        if (group.mailbox) {
            std::unordered_set<UUID> fresh;
            Date oldest = group.messages.front()->receivedAt;
            for (const MessagePtr& message : group.messages) {
                fresh.insert(message->id);
                oldest = std::min(oldest, message->receivedAt);
            }
            // A loaded copy of an arriving message was received when it was, and the list is newest
            // first: the scan ends at the first older message instead of reading the whole mailbox.
            for (const MessagePtr& message : mailboxes[*group.mailbox].messages) {
                if (message->receivedAt < oldest)
                    break;
                fresh.erase(message->id);
            }
            std::erase_if(group.messages, [&](const MessagePtr& m) { return fresh.count(m->id) == 0; });
        }
        changes = changes || !group.messages.empty();
    }
    if (!changes)
        return;
    model_.modifyMailboxes([&](std::vector<Mailbox>& boxes) {
        // Merges first: inserting new mailboxes would move the indexes found above.
        for (FolderArrivals& group : groups)
            if (group.mailbox && !group.messages.empty())
                mergeNewestFirst(boxes[*group.mailbox].messages, std::move(group.messages));
        for (FolderArrivals& group : groups)
            if (!group.mailbox) {
                std::vector<MessagePtr> messages;
                mergeNewestFirst(messages, std::move(group.messages));
                insertMailboxSorted(boxes, std::move(group.folder), std::move(messages));
            }
    });
}

void ArrivalAlerts::insertMailbox(std::string name, std::vector<MessagePtr> messages) {
    model_.modifyMailboxes([&](std::vector<Mailbox>& boxes) {
        insertMailboxSorted(boxes, std::move(name), std::move(messages));
    });
}

void ArrivalAlerts::postNewMailNotification(const EmailMessage& message) {
    if (!model_.isRunningFromInstalledApp())
        return;
    const std::string identifier = message.id.string();
    Notifier::Request request;
    request.identifier = identifier;
    request.title = "New Email";
    request.subtitle = message.subject.empty() ? std::string("(No Subject)") : message.subject;
    request.body = "From: " + message.envelopeFrom;
    // Noted now: the notifier answers later, when the preference may have changed.
    request.playsDefaultSound = model_.playSoundOnNewMail();
    request.userInfo = {{"messageId", identifier}};
    request.interruptionLevel = Notifier::InterruptionLevel::timeSensitive;
    // Posted at once (the desktop asks no permission), with one line of log for the outcome. The
    // completion holds nothing of the view model: the notifier may answer after it is gone.
    services_.notifier.post(std::move(request), [](std::optional<std::string> error) {
        if (error)
            systemLog("Notification error: " + *error);
        else
            systemLog("Notification scheduled successfully");
    });
}

void ArrivalAlerts::updateLauncherBadge() {
    std::int64_t unread = 0;
    for (const Mailbox& mailbox : model_.mailboxes())
        unread += std::count_if(mailbox.messages.begin(), mailbox.messages.end(),
                                [](const MessagePtr& message) { return !message->isRead; });
    systemLog("Unread count: " + std::to_string(unread));
    if (!model_.isRunningFromInstalledApp())
        return;
    // Set after the current main-thread work, with the count taken now; the badge outlives the view
    // model, which only guards the call.
    LauncherBadge& badge = services_.launcherBadge;
    QMetaObject::invokeMethod(
        &model_, [&badge, unread] { badge.setCount(unread); }, Qt::QueuedConnection);
}

} // namespace postlark

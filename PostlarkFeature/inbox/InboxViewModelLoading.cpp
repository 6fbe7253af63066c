// InboxViewModelLoading.cpp - loading the mailboxes, arrivals a listing missed, the focused message's source.
#include "inbox/InboxViewModel.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ErrorDescription.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageReadState.hpp"
#include "platform/MainThread.hpp"
#include "platform/ReleaseOnTaskPool.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/EmailStorage.hpp"
#include "text/UTF8.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace postlark {

QCoro::Task<> InboxViewModel::refresh() {
    // The refresh that starts next is the first to begin after this call.
    const std::uint64_t target = refreshesStarted_ + 1;
    if (refreshRunning_) {
        refreshQueued_ = true;
    } else {
        refreshRunning_ = true;
        driveRefreshes(); // starts at once and runs on by itself
    }
    co_await RefreshWait{*this, target};
}

QCoro::Task<> InboxViewModel::reloadFromDisk() {
    QPointer<InboxViewModel> self(this);
    std::shared_ptr<EmailStorage> storage = backend_->sharedStorage();
    try {
        // A large store takes a while to read again: never on the main thread.
        auto reload = [storage] { storage->reconcileIndex(); };
        co_await onTaskPool(std::move(reload));
    } catch (const std::exception& error) {
        if (self)
            setStatusMessage("Failed to load mailboxes: " + localizedDescription(error));
        co_return;
    }
    if (!self)
        co_return;
    co_await refresh();
}

QCoro::Task<> InboxViewModel::driveRefreshes() {
    QPointer<InboxViewModel> self(this);
    do {
        refreshQueued_ = false;
        ++refreshesStarted_;
        co_await runOneRefresh();
        if (!self)
            co_return;
        refreshesEnded_ = refreshesStarted_;
        wakeRefreshWaiters(false);
    } while (refreshQueued_);
    refreshRunning_ = false;
}

void InboxViewModel::wakeRefreshWaiters(bool all) {
    // Resumed from the loop, not from inside the refresh, so a caller that refreshes again at once
    // sees this refresh finished.
    auto stillWaiting =
        std::partition(refreshWaiters_.begin(), refreshWaiters_.end(),
                       [&](const auto& waiter) { return !all && waiter.first > refreshesEnded_; });
    for (auto it = stillWaiting; it != refreshWaiters_.end(); ++it)
        MainThread::shared().post([awaiting = it->second] { awaiting.resume(); });
    refreshWaiters_.erase(stillWaiting, refreshWaiters_.end());
}

QCoro::Task<> InboxViewModel::runOneRefresh() {
    QPointer<InboxViewModel> self(this);
    std::shared_ptr<EmailStorage> storage = backend_->sharedStorage();
    collectingArrivals_ = true;
    arrivalsDuringListing_.clear();
    const std::uint64_t readWritesBefore = readState_->writesStarted();
    const bool readWriteRunning = readState_->isWriting();

    std::vector<Mailbox> loaded;
    try {
        auto list = [storage] { return storage->mailboxes(); };
        loaded = co_await onTaskPool(std::move(list));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        collectingArrivals_ = false;
        setStatusMessage("Failed to load mailboxes: " + localizedDescription(error));
        noteMailboxesLoaded();
        co_return;
    }
    if (!self)
        co_return;

    // A read flag written while the listing was read may be missing from it: look once more after.
    if (readState_->writesStarted() != readWritesBefore || readWriteRunning) {
        if (readState_->isWriting())
            readState_->refreshAfterWrites();
        else
            refreshQueued_ = true;
    }
    setMailboxes(std::move(loaded));
    reinsertArrivalsMissedByListing();

    auto countTags = [storage] { return storage->tagCounts(); };
    std::map<std::string, std::int64_t> storeTags = co_await onTaskPool(std::move(countTags));
    if (!self)
        co_return;
    setTagCounts(reconcileTagCounts(storeTags));
    alerts_->updateLauncherBadge();
    scope_->reconcileTagFilterAndMailbox();
    scope_->reconcileSelection();
    scope_->updateFilteredMessages();
    // Only now do the list and the selection show the store: an empty list before this is no answer.
    noteMailboxesLoaded();
    scope_->scheduleSearchIndexBuild();
    co_await loadSelectedMessage();
}

void InboxViewModel::noteMailboxesLoaded() {
    if (hasLoadedMailboxes_)
        return;
    hasLoadedMailboxes_ = true;
    emit hasLoadedMailboxesChanged();
}

void InboxViewModel::noteArrival(const MessagePtr& message) {
    if (collectingArrivals_)
        arrivalsDuringListing_.push_back(message);
}

void InboxViewModel::reinsertArrivalsMissedByListing() {
    collectingArrivals_ = false;
    std::vector<MessagePtr> arrivals = std::move(arrivalsDuringListing_);
    arrivalsDuringListing_.clear();
    // Idempotent by id: an arrival the listing already holds stays as listed.
    for (const MessagePtr& message : arrivals)
        if (!locateMessage(message->id))
            alerts_->insertIncoming(message);
}

bool InboxViewModel::isRawLoadCurrent(std::uint64_t generation, const UUID& id) const {
    if (generation != rawLoadGeneration_)
        return false; // a later load owns the raw pane
    // The focus itself, not the listed message: one a search hides meanwhile comes back with the
    // focus unchanged, and no load would start for it then.
    if (selectedMessageID_)
        return *selectedMessageID_ == id;
    MessagePtr opened = scope_->selectedMessage();
    return opened && opened->id == id;
}

QCoro::Task<> InboxViewModel::loadSelectedMessage() {
    QPointer<InboxViewModel> self(this);
    MessagePtr message = scope_->selectedMessage();
    // A focused message that a search hides for now keeps the source loaded, or on its way, for it:
    // it shows again with the focus unchanged, and so without a load of its own.
    if (!message && selectedMessageID_ && rawLoadMessageID_ == selectedMessageID_)
        co_return;
    const std::uint64_t generation = ++rawLoadGeneration_;
    rawLoadMessageID_ = message ? std::optional<UUID>(message->id) : std::nullopt;
    if (!message) {
        rawContentMessageID_.reset();
        setRawContent("");
        co_return;
    }
    co_await readState_->markOpenedMessageRead(message);
    if (!self)
        co_return;

    // Opened beneath the message's own directory; decoded and compared with the text shown on the
    // pool, so a large source costs the main thread nothing, nor does reading it again unchanged.
    std::shared_ptr<EmailStorage> storage = backend_->sharedStorage();
    std::shared_ptr<const std::string> text;
    try {
        auto read = [storage, message, shown = rawContent_] {
            std::string loaded = repairUTF8(storage->openFile(*message, message->rawDataRelativePath).read());
            return loaded == *shown ? shown : std::make_shared<const std::string>(std::move(loaded));
        };
        text = co_await onTaskPool(std::move(read));
    } catch (const std::exception& error) {
        text = std::make_shared<const std::string>("Unable to load raw contents: " +
                                                   localizedDescription(error));
    }
    if (!self || !isRawLoadCurrent(generation, message->id)) {
        releaseOnTaskPool(std::move(text));
        co_return;
    }
    const bool anotherMessage = rawContentMessageID_ != message->id;
    rawContentMessageID_ = message->id;
    const std::string* before = rawContent_.get();
    setSharedRawContent(std::move(text));
    // Another message with the same source (a mail sent twice): the text stays, but it now belongs
    // to this message, which its readers must hear.
    if (anotherMessage && rawContent_.get() == before)
        emit rawContentChanged();
}

} // namespace postlark

// InboxViewModel.cpp - construction, the properties with their change rule, and the mailbox order.
#include "inbox/InboxViewModel.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/AssignProperty.hpp"
#include "inbox/FocusedMessageLoader.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxPreferences.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/MessageOperations.hpp"
#include "inbox/MessageReader.hpp"
#include "inbox/MessageSearchIndex.hpp"
#include "inbox/QtMainThreadDispatcher.hpp"
#include "platform/ReleaseOnTaskPool.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace postlark {

namespace {

using TagCountMap = std::map<std::string, std::int64_t>;

} // namespace

InboxViewModel::InboxViewModel(std::unique_ptr<InboxBackend> backend, UserDefaults& defaults,
                               DesktopServices services, bool isRunningFromInstalledApp, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), services_(services),
      isRunningFromInstalledApp_(isRunningFromInstalledApp) {
    if (!backend_) {
        // The application hands no backend when the store cannot be created; nothing can work then.
        systemLog("Unable to initialize InboxBackend");
        std::exit(1);
    }
    QtMainThreadDispatcher::install();
    configuration_ = backend_->configuration;
    searchIndex_ = std::make_shared<MessageSearchIndex>(backend_->sharedStorage());
    reader_ = MessageReader::over(backend_->sharedStorage());
    focusLoader_ = new FocusedMessageLoader(*this);
    preferences_ = std::make_unique<InboxPreferences>(*this, defaults);
    preferences_->read();
    listener_ = std::make_unique<ListenerControl>(*this, *backend_, defaults);
    alerts_ = std::make_unique<ArrivalAlerts>(*this, services_);
    operations_ = std::make_unique<MessageOperations>(*this, services_);
    installBackendHandlers();
    // The start-up sequence runs from the loop, after whoever built us has connected to the signals.
    QMetaObject::invokeMethod(
        this, [this] { listener_->start(); }, Qt::QueuedConnection);
}

InboxViewModel::~InboxViewModel() {
    backend_->setMessageHandler({});
    backend_->setDataChangedHandler({});
    // Callers still waiting for a refresh resume on the loop and find the view model gone.
    wakeRefreshWaiters(true);
}

void InboxViewModel::installBackendHandlers() {
    QPointer<InboxViewModel> self(this);
    backend_->setMessageHandler([self](const MessagePtr& message) {
        if (!self)
            return;
        // Recorded before anything else, so a refresh whose listing predates it keeps it.
        self->noteArrival(message);
        self->alerts_->queueArrival(message);
    });
    backend_->setDataChangedHandler([self] {
        if (self)
            self->refresh();
    });
}

// Busy count.

InboxViewModel::BusyScope::BusyScope(InboxViewModel& model) : model_(&model) {
    if (model_->busyCount_++ == 0)
        emit model_->isBusyChanged();
}

InboxViewModel::BusyScope::~BusyScope() {
    if (!model_)
        return;
    if (--model_->busyCount_ == 0)
        emit model_->isBusyChanged();
}

// Properties without a reaction: equal assignments are stored silently, changes in place always emit.

#define POSTLARK_PLAIN_PROPERTY(Type, name, Name)                                                            \
    void InboxViewModel::set##Name(Type value) {                                                             \
        if (assignProperty(name##_, std::move(value)))                                                       \
            emit name##Changed();                                                                            \
    }

#define POSTLARK_PLAIN_MODIFY(Type, name, Name)                                                              \
    void InboxViewModel::modify##Name(const std::function<void(Type&)>& change) {                            \
        change(name##_);                                                                                     \
        emit name##Changed();                                                                                \
    }

POSTLARK_PLAIN_PROPERTY(bool, showingDeleteConfirmation, ShowingDeleteConfirmation)
POSTLARK_PLAIN_PROPERTY(std::int64_t, deleteConfirmationCount, DeleteConfirmationCount)
POSTLARK_PLAIN_PROPERTY(std::string, deleteConfirmationMailboxName, DeleteConfirmationMailboxName)
POSTLARK_PLAIN_PROPERTY(bool, deleteConfirmationIsPermanent, DeleteConfirmationIsPermanent)
POSTLARK_PLAIN_PROPERTY(std::optional<UUID>, selectedMessageID, SelectedMessageID)
POSTLARK_PLAIN_MODIFY(std::optional<UUID>, selectedMessageID, SelectedMessageID)
POSTLARK_PLAIN_PROPERTY(std::set<UUID>, selectedMessageIDs, SelectedMessageIDs)
POSTLARK_PLAIN_MODIFY(std::set<UUID>, selectedMessageIDs, SelectedMessageIDs)
POSTLARK_PLAIN_PROPERTY(MessageViewMode, viewMode, ViewMode)
POSTLARK_PLAIN_MODIFY(MessageViewMode, viewMode, ViewMode)
POSTLARK_PLAIN_PROPERTY(bool, isServerRunning, IsServerRunning)
POSTLARK_PLAIN_PROPERTY(std::optional<std::string>, statusMessage, StatusMessage)
POSTLARK_PLAIN_MODIFY(std::optional<std::string>, statusMessage, StatusMessage)
POSTLARK_PLAIN_PROPERTY(bool, showingServerError, ShowingServerError)
POSTLARK_PLAIN_MODIFY(bool, showingServerError, ShowingServerError)
POSTLARK_PLAIN_PROPERTY(std::string, serverErrorMessage, ServerErrorMessage)
POSTLARK_PLAIN_PROPERTY(TagCountMap, tagCounts, TagCounts)
POSTLARK_PLAIN_PROPERTY(std::int64_t, searchFocusRequestID, SearchFocusRequestID)
POSTLARK_PLAIN_MODIFY(std::int64_t, searchFocusRequestID, SearchFocusRequestID)

#undef POSTLARK_PLAIN_MODIFY
#undef POSTLARK_PLAIN_PROPERTY

// Properties that derived values are computed from: any store drops the caches built on them (an
// equal value may still hold other records), and a change notifies.

void InboxViewModel::setMailboxes(std::vector<Mailbox> value) {
    const bool changed = !(mailboxes_ == value);
    std::vector<Mailbox> replaced = std::exchange(mailboxes_, std::move(value));
    invalidateLocations();
    invalidateDerived();
    // The replaced listing may hold the last references to many records (an emptied Trash): freeing
    // them one by one is the pool's work.
    releaseOnTaskPool(std::move(replaced));
    if (changed)
        emit mailboxesChanged();
}

void InboxViewModel::modifyMailboxes(const std::function<void(std::vector<Mailbox>&)>& change) {
    change(mailboxes_);
    invalidateLocations();
    invalidateDerived();
    emit mailboxesChanged();
}

void InboxViewModel::setSelectedMailboxID(std::optional<std::string> value) {
    std::optional<std::string> previous = selectedMailboxID_;
    const bool changed = assignProperty(selectedMailboxID_, std::move(value));
    if (changed) {
        invalidateDerived();
        emit selectedMailboxIDChanged();
    }
    selectedMailboxIDDidChange(previous);
}

void InboxViewModel::setFilteredMessages(std::vector<MessagePtr> value) {
    // Records compare by pointer first, so an unchanged result costs one pass of pointer compares.
    const bool changed =
        !std::equal(filteredMessages_.begin(), filteredMessages_.end(), value.begin(), value.end(),
                    [](const MessagePtr& a, const MessagePtr& b) { return a == b || *a == *b; });
    releaseIfLarge(std::exchange(filteredMessages_, std::move(value)));
    invalidateDerived();
    if (changed)
        emit filteredMessagesChanged();
}

void InboxViewModel::setShowUnreadOnly(bool value) {
    const bool previous = showUnreadOnly_;
    const bool changed = assignProperty(showUnreadOnly_, std::move(value));
    if (changed) {
        invalidateDerived();
        emit showUnreadOnlyChanged();
    }
    showUnreadOnlyDidChange(previous);
}

void InboxViewModel::setOpenedWhileUnreadOnly(std::set<UUID> value) {
    if (!assignProperty(openedWhileUnreadOnly_, std::move(value)))
        return;
    invalidateDerived();
    emit openedWhileUnreadOnlyChanged();
}

void InboxViewModel::modifyOpenedWhileUnreadOnly(const std::function<void(std::set<UUID>&)>& change) {
    change(openedWhileUnreadOnly_);
    invalidateDerived();
    emit openedWhileUnreadOnlyChanged();
}

void InboxViewModel::setActiveTag(std::optional<std::string> value) {
    if (!assignProperty(activeTag_, std::move(value)))
        return;
    invalidateDerived();
    emit activeTagChanged();
}

void InboxViewModel::setRawContent(std::string value) {
    setSharedRawContent(std::make_shared<const std::string>(std::move(value)));
}

void InboxViewModel::setSharedRawContent(std::shared_ptr<const std::string> value) {
    if (value == rawContent_)
        return;
    // Sources of many megabytes are unmapped page by page: the pool frees the one not kept.
    if (*value == *rawContent_) {
        releaseOnTaskPool(std::move(value));
        return;
    }
    replaceRawContent(std::move(value));
}

void InboxViewModel::replaceRawContent(std::shared_ptr<const std::string> value) {
    // The old source and its display text may be many megabytes: the pool frees them.
    releaseOnTaskPool(std::exchange(rawContent_, std::move(value)));
    releaseOnTaskPool(std::exchange(rawDisplayCache_, std::nullopt));
    emit rawContentChanged();
}

// Properties with a reaction that runs on every assignment, equal or not.

void InboxViewModel::setSearchText(std::string value) {
    if (assignProperty(searchText_, std::move(value))) {
        invalidateDerived();
        emit searchTextChanged();
    }
    updateFilteredMessages();
}

void InboxViewModel::requestSearchFocus() {
    modifySearchFocusRequestID([](std::int64_t& id) { ++id; });
}

// Mailbox order: the sidebar's drag and drop rearranges the loaded list only.

void InboxViewModel::moveMailboxes(std::set<std::size_t> sources, std::size_t destination) {
    std::vector<Mailbox> current = mailboxes_;
    destination = std::min(destination, current.size());
    std::vector<Mailbox> moving;
    std::vector<Mailbox> staying;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (sources.contains(i)) {
            moving.push_back(std::move(current[i]));
            continue;
        }
        if (i < destination)
            ++insertAt;
        staying.push_back(std::move(current[i]));
    }
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    setMailboxes(std::move(staying));
}

} // namespace postlark

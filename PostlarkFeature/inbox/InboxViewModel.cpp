// InboxViewModel.cpp - construction, properties with their change rule, preferences and the configuration
// commit.
#include "inbox/InboxViewModel.hpp"

#include "api/APIAccessPolicy.hpp"
#include "inbox/FocusedMessageLoader.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/MessageReader.hpp"
#include "inbox/MessageSearchIndex.hpp"
#include "inbox/QtMainThreadDispatcher.hpp"
#include "platform/ReleaseOnTaskPool.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"

#include <QMetaObject>

#include <cstdlib>
#include <utility>

namespace postlark {

namespace {

using TagCountMap = std::map<std::string, std::int64_t>;

/// Stores `value` and answers whether it differed from what was stored.
template <class T> bool store(T& field, T&& value) {
    const bool changed = !(field == value);
    field = std::move(value);
    return changed;
}

} // namespace

InboxViewModel::InboxViewModel(std::unique_ptr<InboxBackend> backend, UserDefaults& defaults,
                               DesktopServices services, bool isRunningFromInstalledApp, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), defaults_(defaults), services_(services),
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
    readPreferences();
    installBackendHandlers();
    // The start-up sequence runs from the loop, after whoever built us has connected to the signals.
    QMetaObject::invokeMethod(
        this, [this] { start(); }, Qt::QueuedConnection);
}

InboxViewModel::~InboxViewModel() {
    backend_->setMessageHandler({});
    backend_->setDataChangedHandler({});
    // Callers still waiting for a refresh resume on the loop and find the view model gone.
    wakeRefreshWaiters(true);
}

void InboxViewModel::readPreferences() {
    if (!defaults_.contains(playSoundDefaultsKey))
        defaults_.setBoolean(playSoundDefaultsKey, true);
    // A value that does not read as its type keeps the fallback and stays stored until the next write.
    playSoundOnNewMail_ = defaults_.boolean(playSoundDefaultsKey).value_or(true);
    decodeQuotedPrintableInRaw_ = defaults_.boolean(decodeQuotedPrintableDefaultsKey).value_or(false);
    linkOpenBehavior_ = LinkOpenBehavior::defaultBrowser;
    if (defaults_.value(linkOpenBehaviorDefaultsKey).value_or(nullptr) == "inAppBrowser")
        linkOpenBehavior_ = LinkOpenBehavior::inAppBrowser;
    contentTheme_ = EmailContentTheme::automatic;
    if (auto stored = defaults_.value(contentThemeDefaultsKey); stored && stored->is_string())
        contentTheme_ =
            emailContentThemeFromRawValue(stored->get<std::string>()).value_or(EmailContentTheme::automatic);
}

void InboxViewModel::installBackendHandlers() {
    QPointer<InboxViewModel> self(this);
    backend_->setMessageHandler([self](const MessagePtr& message) {
        if (!self)
            return;
        // Recorded before anything else, so a refresh whose listing predates it keeps it.
        self->noteArrival(message);
        self->onMessageArrived(message);
    });
    backend_->setDataChangedHandler([self] {
        if (self)
            self->onDataChanged();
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
        if (store(name##_, std::move(value)))                                                                \
            emit name##Changed();                                                                            \
    }                                                                                                        \
    void InboxViewModel::modify##Name(const std::function<void(Type&)>& change) {                            \
        change(name##_);                                                                                     \
        emit name##Changed();                                                                                \
    }

POSTLARK_PLAIN_PROPERTY(bool, showingDeleteConfirmation, ShowingDeleteConfirmation)
POSTLARK_PLAIN_PROPERTY(std::int64_t, deleteConfirmationCount, DeleteConfirmationCount)
POSTLARK_PLAIN_PROPERTY(std::string, deleteConfirmationMailboxName, DeleteConfirmationMailboxName)
POSTLARK_PLAIN_PROPERTY(bool, deleteConfirmationIsPermanent, DeleteConfirmationIsPermanent)
POSTLARK_PLAIN_PROPERTY(std::optional<UUID>, selectedMessageID, SelectedMessageID)
POSTLARK_PLAIN_PROPERTY(std::set<UUID>, selectedMessageIDs, SelectedMessageIDs)
POSTLARK_PLAIN_PROPERTY(MessageViewMode, viewMode, ViewMode)
POSTLARK_PLAIN_PROPERTY(bool, isServerRunning, IsServerRunning)
POSTLARK_PLAIN_PROPERTY(std::optional<std::string>, statusMessage, StatusMessage)
POSTLARK_PLAIN_PROPERTY(bool, showingServerError, ShowingServerError)
POSTLARK_PLAIN_PROPERTY(std::string, serverErrorMessage, ServerErrorMessage)
POSTLARK_PLAIN_PROPERTY(TagCountMap, tagCounts, TagCounts)
POSTLARK_PLAIN_PROPERTY(std::int64_t, searchFocusRequestID, SearchFocusRequestID)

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
    const bool changed = store(selectedMailboxID_, std::move(value));
    if (changed) {
        invalidateDerived();
        emit selectedMailboxIDChanged();
    }
    selectedMailboxIDDidChange(previous);
}

void InboxViewModel::modifySelectedMailboxID(const std::function<void(std::optional<std::string>&)>& change) {
    std::optional<std::string> previous = selectedMailboxID_;
    change(selectedMailboxID_);
    invalidateDerived();
    emit selectedMailboxIDChanged();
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

void InboxViewModel::modifyFilteredMessages(const std::function<void(std::vector<MessagePtr>&)>& change) {
    change(filteredMessages_);
    invalidateDerived();
    emit filteredMessagesChanged();
}

void InboxViewModel::setShowUnreadOnly(bool value) {
    const bool previous = showUnreadOnly_;
    const bool changed = store(showUnreadOnly_, std::move(value));
    if (changed) {
        invalidateDerived();
        emit showUnreadOnlyChanged();
    }
    showUnreadOnlyDidChange(previous);
}

void InboxViewModel::modifyShowUnreadOnly(const std::function<void(bool&)>& change) {
    const bool previous = showUnreadOnly_;
    change(showUnreadOnly_);
    invalidateDerived();
    emit showUnreadOnlyChanged();
    showUnreadOnlyDidChange(previous);
}

void InboxViewModel::setOpenedWhileUnreadOnly(std::set<UUID> value) {
    if (!store(openedWhileUnreadOnly_, std::move(value)))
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
    if (!store(activeTag_, std::move(value)))
        return;
    invalidateDerived();
    emit activeTagChanged();
}

void InboxViewModel::modifyActiveTag(const std::function<void(std::optional<std::string>&)>& change) {
    change(activeTag_);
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

void InboxViewModel::modifyRawContent(const std::function<void(std::string&)>& change) {
    std::string changed = *rawContent_;
    change(changed);
    replaceRawContent(std::make_shared<const std::string>(std::move(changed)));
}

void InboxViewModel::replaceRawContent(std::shared_ptr<const std::string> value) {
    // The old source and its display text may be many megabytes: the pool frees them.
    releaseOnTaskPool(std::exchange(rawContent_, std::move(value)));
    releaseOnTaskPool(std::exchange(rawDisplayCache_, std::nullopt));
    emit rawContentChanged();
}

// Properties with a reaction that runs on every assignment, equal or not.

void InboxViewModel::setSearchText(std::string value) {
    if (store(searchText_, std::move(value))) {
        invalidateDerived();
        emit searchTextChanged();
    }
    updateFilteredMessages();
}

void InboxViewModel::modifySearchText(const std::function<void(std::string&)>& change) {
    change(searchText_);
    invalidateDerived();
    emit searchTextChanged();
    updateFilteredMessages();
}

void InboxViewModel::setContentTheme(EmailContentTheme value) {
    if (store(contentTheme_, std::move(value)))
        emit contentThemeChanged();
    defaults_.setString(contentThemeDefaultsKey, std::string(rawValue(contentTheme_)));
}

void InboxViewModel::modifyContentTheme(const std::function<void(EmailContentTheme&)>& change) {
    change(contentTheme_);
    emit contentThemeChanged();
    defaults_.setString(contentThemeDefaultsKey, std::string(rawValue(contentTheme_)));
}

void InboxViewModel::setLinkOpenBehavior(LinkOpenBehavior value) {
    if (store(linkOpenBehavior_, std::move(value)))
        emit linkOpenBehaviorChanged();
    defaults_.setString(linkOpenBehaviorDefaultsKey, std::string(rawValue(linkOpenBehavior_)));
}

void InboxViewModel::modifyLinkOpenBehavior(const std::function<void(LinkOpenBehavior&)>& change) {
    change(linkOpenBehavior_);
    emit linkOpenBehaviorChanged();
    defaults_.setString(linkOpenBehaviorDefaultsKey, std::string(rawValue(linkOpenBehavior_)));
}

void InboxViewModel::setPlaySoundOnNewMail(bool value) {
    if (store(playSoundOnNewMail_, std::move(value)))
        emit playSoundOnNewMailChanged();
    defaults_.setBoolean(playSoundDefaultsKey, playSoundOnNewMail_);
}

void InboxViewModel::modifyPlaySoundOnNewMail(const std::function<void(bool&)>& change) {
    change(playSoundOnNewMail_);
    emit playSoundOnNewMailChanged();
    defaults_.setBoolean(playSoundDefaultsKey, playSoundOnNewMail_);
}

void InboxViewModel::setDecodeQuotedPrintableInRaw(bool value) {
    if (store(decodeQuotedPrintableInRaw_, std::move(value))) {
        rawDisplayCache_.reset();
        emit decodeQuotedPrintableInRawChanged();
    }
    defaults_.setBoolean(decodeQuotedPrintableDefaultsKey, decodeQuotedPrintableInRaw_);
}

void InboxViewModel::modifyDecodeQuotedPrintableInRaw(const std::function<void(bool&)>& change) {
    change(decodeQuotedPrintableInRaw_);
    rawDisplayCache_.reset();
    emit decodeQuotedPrintableInRawChanged();
    defaults_.setBoolean(decodeQuotedPrintableDefaultsKey, decodeQuotedPrintableInRaw_);
}

void InboxViewModel::setConfiguration(ServerConfiguration value) {
    ServerConfiguration replaced = configuration_;
    if (store(configuration_, std::move(value)))
        emit configurationChanged();
    commitConfiguration(replaced);
}

void InboxViewModel::modifyConfiguration(const std::function<void(ServerConfiguration&)>& change) {
    ServerConfiguration replaced = configuration_;
    change(configuration_);
    emit configurationChanged();
    commitConfiguration(replaced);
}

void InboxViewModel::commitConfiguration(const ServerConfiguration& replaced) {
    if (configuration_ == replaced)
        return;
    ServerConfiguration normalised = APIAccessPolicy::ensuringToken(configuration_);
    if (normalised == configuration_) {
        configuration_.save(defaults_);
        return;
    }
    // A token was generated: assigning it runs this reaction once more, which saves it.
    setConfiguration(std::move(normalised));
}

} // namespace postlark

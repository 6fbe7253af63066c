// InboxViewModel.hpp - the window's application state: its observable properties, loading, and the parts
// that act on them.
#pragma once

#include "inbox/DesktopServices.hpp"
#include "inbox/EmailContentTheme.hpp"
#include "inbox/LinkOpenBehavior.hpp"
#include "inbox/MessageExportFormat.hpp"
#include "inbox/MessageViewMode.hpp"
#include "model/EmailMessage.hpp"
#include "model/ServerConfiguration.hpp"
#include "model/UUID.hpp"
#include "store/FullMessage.hpp"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace postlark {

class EmailStorage;
class ArrivalAlerts;
class FocusedMessageLoader;
class InboxBackend;
class InboxPreferences;
class ListScope;
class ListenerControl;
class MessageOperations;
class MessageReadState;
class MessageReader;
class UserDefaults;

/// The one observable state behind the main window, the settings window and the menus, built once
/// at start-up around the `InboxBackend` and kept for the life of the process. It holds the
/// properties, loads the mailboxes and the focused message's source, and owns the parts that act on
/// the properties, one job each: `scope()` (what the list shows, the selection and the focus),
/// `readState()`, `operations()` (deleting, the Trash, tags, export), `listener()`, `alerts()` and
/// `preferences()`.
///
/// Threads: main thread only (the thread of the QCoreApplication). Store calls and file reads run
/// on the shared task pool (`onTaskPool`) and resume on the main thread; every coroutine operation
/// (QCoro::Task) holds a QPointer to the view model and tests it after each resume, so an operation
/// that outlives the view model ends without touching it. Listener threads reach it only through the
/// backend's handlers, which `MainThread` posts into the Qt loop.
///
/// Change notification: each property has a getter, a setter and an argument-less `…Changed`
/// signal. Assigning an equal value stores it and emits nothing; a different value emits; a
/// `modify…(fn)` change in place, offered where a caller changes a property in place, always emits. Reactions
/// run after every assignment, equal or not
/// (`searchText` recomputes the search, the four preferences are written to user defaults by
/// `preferences()`, `configuration` is committed by `listener()`, `selectedMailboxID` and `showUnreadOnly`
/// adjust the selection through `scope()`).
///
/// Ownership: holds the backend; the backend's handlers hold the view model weakly. The desktop
/// services and the user defaults are borrowed and must outlive it.
///
/// Errors: no operation throws to its caller; failures become `statusMessage` lines (or the raw
/// pane's text).
class InboxViewModel final : public QObject {
    Q_OBJECT

public:
    /// Where a loaded message sits: index into `mailboxes` and into that mailbox's messages.
    struct MessageLocation {
        std::size_t mailbox = 0;
        std::size_t message = 0;
        friend bool operator==(const MessageLocation&, const MessageLocation&) = default;
    };

    /// Takes the backend (none: logs "Unable to initialize InboxBackend" and exits the process with
    /// status 1), builds its parts, reads the preferences from `defaults`, installs its handlers on the
    /// backend and queues the start-up sequence (`listener().start()`) on the Qt loop.
    /// `isRunningFromInstalledApp` gates notifications and the launcher badge.
    InboxViewModel(std::unique_ptr<InboxBackend> backend, UserDefaults& defaults, DesktopServices services,
                   bool isRunningFromInstalledApp, QObject* parent = nullptr);
    ~InboxViewModel() override;

    InboxBackend& backend() const { return *backend_; }
    /// Start-up, the listeners' start and stop, and the writes of `configuration`.
    ListenerControl& listener() const { return *listener_; }
    /// Arrivals taken into the loaded mailboxes, the new-mail sound, notifications and the badge.
    ArrivalAlerts& alerts() const { return *alerts_; }
    /// Deleting, the Trash and restoring, tag changes, saving and copying a message, its files.
    MessageOperations& operations() const { return *operations_; }
    /// Marking messages read and unread.
    MessageReadState& readState() const { return *readState_; }
    /// What the list shows: the mailbox or tag in scope, the search, the unread-only filter, the
    /// selection and the focus, and the tag lists.
    ListScope& scope() const { return *scope_; }
    /// The writes of the four preferences kept in the user defaults.
    InboxPreferences& preferences() const { return *preferences_; }
    /// The desktop's handlers, for views that hand links out.
    Workspace& workspace() const { return services_.workspace; }
    bool isRunningFromInstalledApp() const { return isRunningFromInstalledApp_; }
    /// What the views read of a stored message on their own (bodies, attachment files); shared, so
    /// work on the task pool keeps it.
    const std::shared_ptr<const MessageReader>& messageReader() const { return reader_; }
    /// Starts the focused message's load once per focus change for all the views attached to it.
    FocusedMessageLoader& focusedMessageLoader() const { return *focusLoader_; }

    // Observable properties, in declared order.

    const std::vector<Mailbox>& mailboxes() const { return mailboxes_; }
    void setMailboxes(std::vector<Mailbox> value);
    void modifyMailboxes(const std::function<void(std::vector<Mailbox>&)>& change);

    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    void setShowingDeleteConfirmation(bool value);

    std::int64_t deleteConfirmationCount() const { return deleteConfirmationCount_; }
    void setDeleteConfirmationCount(std::int64_t value);

    const std::string& deleteConfirmationMailboxName() const { return deleteConfirmationMailboxName_; }
    void setDeleteConfirmationMailboxName(std::string value);

    bool deleteConfirmationIsPermanent() const { return deleteConfirmationIsPermanent_; }
    void setDeleteConfirmationIsPermanent(bool value);

    const std::optional<std::string>& selectedMailboxID() const { return selectedMailboxID_; }
    void setSelectedMailboxID(std::optional<std::string> value);

    const std::optional<UUID>& selectedMessageID() const { return selectedMessageID_; }
    void setSelectedMessageID(std::optional<UUID> value);
    void modifySelectedMessageID(const std::function<void(std::optional<UUID>&)>& change);

    const std::set<UUID>& selectedMessageIDs() const { return selectedMessageIDs_; }
    void setSelectedMessageIDs(std::set<UUID> value);
    void modifySelectedMessageIDs(const std::function<void(std::set<UUID>&)>& change);

    MessageViewMode viewMode() const { return viewMode_; }
    void setViewMode(MessageViewMode value);
    void modifyViewMode(const std::function<void(MessageViewMode&)>& change);

    bool isServerRunning() const { return isServerRunning_; }
    void setIsServerRunning(bool value);

    /// Assigned through `listener()`, which commits each assignment.
    const ServerConfiguration& configuration() const { return configuration_; }

    /// Assigned through `preferences()`, like the other three preferences kept in the user defaults.
    EmailContentTheme contentTheme() const { return contentTheme_; }

    const std::string& rawContent() const { return *rawContent_; }
    /// The same text, shared: a reader on another thread keeps it without a copy however large.
    std::shared_ptr<const std::string> sharedRawContent() const { return rawContent_; }
    void setRawContent(std::string value);
    /// The message whose source `loadSelectedMessage` last put into `rawContent`; none when the text
    /// belongs to no message (nothing was focused, or it was set directly).
    const std::optional<UUID>& rawContentMessageID() const { return rawContentMessageID_; }

    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    void setStatusMessage(std::optional<std::string> value);
    void modifyStatusMessage(const std::function<void(std::optional<std::string>&)>& change);

    /// True while at least one listener start or stop, or action changing stored mail, runs. Backed
    /// by a count of the actions in flight (`BusyScope`), so overlapping actions cannot clear it for
    /// each other; there is no setter.
    bool isBusy() const { return busyCount_ > 0; }

    /// False from construction until the first reload has listed the store (or failed to): until
    /// then an empty `mailboxes` means "not known yet", not "no mail". Set only by that reload; there
    /// is no setter.
    bool hasLoadedMailboxes() const { return hasLoadedMailboxes_; }

    bool showingServerError() const { return showingServerError_; }
    void setShowingServerError(bool value);
    void modifyShowingServerError(const std::function<void(bool&)>& change);

    const std::string& serverErrorMessage() const { return serverErrorMessage_; }
    void setServerErrorMessage(std::string value);

    /// Assigned through `preferences()`.
    bool playSoundOnNewMail() const { return playSoundOnNewMail_; }

    /// Assigned through `preferences()`.
    bool decodeQuotedPrintableInRaw() const { return decodeQuotedPrintableInRaw_; }

    /// Assigned through `preferences()`.
    LinkOpenBehavior linkOpenBehavior() const { return linkOpenBehavior_; }

    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string value);

    const std::vector<MessagePtr>& filteredMessages() const { return filteredMessages_; }
    void setFilteredMessages(std::vector<MessagePtr> value);

    bool showUnreadOnly() const { return showUnreadOnly_; }
    void setShowUnreadOnly(bool value);

    const std::set<UUID>& openedWhileUnreadOnly() const { return openedWhileUnreadOnly_; }
    void setOpenedWhileUnreadOnly(std::set<UUID> value);
    void modifyOpenedWhileUnreadOnly(const std::function<void(std::set<UUID>&)>& change);

    const std::optional<std::string>& activeTag() const { return activeTag_; }
    void setActiveTag(std::optional<std::string> value);

    const std::map<std::string, std::int64_t>& tagCounts() const { return tagCounts_; }
    void setTagCounts(std::map<std::string, std::int64_t> value);

    std::int64_t searchFocusRequestID() const { return searchFocusRequestID_; }
    void setSearchFocusRequestID(std::int64_t value);
    void modifySearchFocusRequestID(const std::function<void(std::int64_t&)>& change);

    // Loading.

    /// Reloads mailboxes and tag counts from the store and reconciles the tag filter and the
    /// selection with them, then loads the focused message. Calls coalesce: one reload runs at a
    /// time and at most one more is queued; the caller resumes once a reload begun after its call
    /// has ended. A store failure becomes "Failed to load mailboxes: …".
    QCoro::Task<> refresh();
    /// What the window's Refresh does: the store's index is reconciled with the disk on the task pool
    /// (message folders added or removed by hand, records changed on disk; `EmailStorage::reconcileIndex`),
    /// then `refresh` runs, so focus and selection stay where their messages still are. Every reader of
    /// the store (the HTTP API too) sees the same reconciled index.
    QCoro::Task<> reloadFromDisk();
    /// Marks the focused message read and loads its raw source into `rawContent`; a result whose
    /// message is no longer focused, or that a later load superseded, is dropped. A focused message
    /// that a search hides for now keeps the source loaded, or on its way, for it. Loading another
    /// message whose source equals the shown text keeps the text but still emits `rawContentChanged`.
    QCoro::Task<> loadSelectedMessage();

    // Texts and counts derived from the properties.

    std::string deleteConfirmationMessage() const;
    /// The store's tag table recounted over the loaded messages.
    std::map<std::string, std::int64_t>
    reconcileTagCounts(const std::map<std::string, std::int64_t>& storeCounts) const;
    /// `rawContent`; with `decodeQuotedPrintableInRaw` on, its quoted-printable bodies decoded and
    /// its headers and boundaries as received.
    const std::string& rawDisplayText() const;

    // Mailbox order.

    /// Reorders `mailboxes` in memory: the entries at `sources` move before position `destination`.
    void moveMailboxes(std::set<std::size_t> sources, std::size_t destination);

    // Where loaded messages sit.

    /// Where the loaded message with `id` sits; nothing when it is not loaded.
    std::optional<MessageLocation> locateMessage(const UUID& id) const;
    /// Where the loaded record `message` sits, found by its address while no map of ids is built (the
    /// list's pointers are read in order, no record is touched); else, or when that record was replaced,
    /// by its id.
    std::optional<MessageLocation> locateMessage(const MessagePtr& message) const;
    /// Every loaded message's location by id (the first occurrence of an id), built when missing.
    const std::unordered_map<UUID, MessageLocation>& messageLocations() const;

    /// Holds `isBusy` true for its lifetime, for an action of the view model or of one of its parts;
    /// overlapping scopes count.
    class BusyScope {
    public:
        explicit BusyScope(InboxViewModel& model);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        QPointer<InboxViewModel> model_;
    };

signals:
    void mailboxesChanged();
    void showingDeleteConfirmationChanged();
    void deleteConfirmationCountChanged();
    void deleteConfirmationMailboxNameChanged();
    void deleteConfirmationIsPermanentChanged();
    void selectedMailboxIDChanged();
    void selectedMessageIDChanged();
    void selectedMessageIDsChanged();
    void viewModeChanged();
    void isServerRunningChanged();
    void configurationChanged();
    void contentThemeChanged();
    void rawContentChanged();
    void statusMessageChanged();
    void isBusyChanged();
    void hasLoadedMailboxesChanged();
    void showingServerErrorChanged();
    void serverErrorMessageChanged();
    void playSoundOnNewMailChanged();
    void decodeQuotedPrintableInRawChanged();
    void linkOpenBehaviorChanged();
    void searchTextChanged();
    void filteredMessagesChanged();
    void showUnreadOnlyChanged();
    void openedWhileUnreadOnlyChanged();
    void activeTagChanged();
    void tagCountsChanged();
    void searchFocusRequestIDChanged();

private:
    friend class InboxPreferences;
    friend class ListScope;
    friend class ListenerControl;
    friend class MessageOperations;
    friend class MessageReadState;

    // Construction and the derived caches (InboxViewModel.cpp).
    void installBackendHandlers();
    /// Drops the location map, when `mailboxes` changed in structure.
    void invalidateLocations();
    /// Lists at least this long are dropped on the task pool (`releaseIfLarge`).
    static constexpr std::size_t releaseOffMainThreadSize = 1024;
    /// Drops `messages` on the task pool when long: they may hold the last references to their records.
    static void releaseIfLarge(std::vector<MessagePtr>&& messages);

    // Loading (InboxViewModelLoading.cpp).
    /// Resumes a `refresh` caller once the refresh numbered `target` has ended.
    struct RefreshWait {
        InboxViewModel& model;
        std::uint64_t target;
        bool await_ready() const noexcept { return model.refreshesEnded_ >= target; }
        void await_suspend(std::coroutine_handle<> awaiting) {
            model.refreshWaiters_.emplace_back(target, awaiting);
        }
        void await_resume() const noexcept {}
    };
    QCoro::Task<> driveRefreshes();
    QCoro::Task<> runOneRefresh();
    void wakeRefreshWaiters(bool all);
    void reinsertArrivalsMissedByListing();
    /// Ends the start-up's "not known yet" (once; later reloads change nothing here).
    void noteMailboxesLoaded();
    void noteArrival(const MessagePtr& message);
    bool isRawLoadCurrent(std::uint64_t generation, const UUID& id) const;
    /// `setRawContent` with a text already shared: the same pointer, or an equal text, changes nothing.
    void setSharedRawContent(std::shared_ptr<const std::string> value);
    /// Makes `value` the source, equal or not, drops the display text made from the old one and emits.
    void replaceRawContent(std::shared_ptr<const std::string> value);

    std::unique_ptr<InboxBackend> backend_;
    DesktopServices services_;
    bool isRunningFromInstalledApp_;
    std::shared_ptr<const MessageReader> reader_;
    // A QObject child.
    FocusedMessageLoader* focusLoader_ = nullptr;

    std::vector<Mailbox> mailboxes_;
    bool showingDeleteConfirmation_ = false;
    std::int64_t deleteConfirmationCount_ = 0;
    std::string deleteConfirmationMailboxName_;
    bool deleteConfirmationIsPermanent_ = false;
    std::optional<std::string> selectedMailboxID_;
    std::optional<UUID> selectedMessageID_;
    std::set<UUID> selectedMessageIDs_;
    MessageViewMode viewMode_ = MessageViewMode::html;
    bool isServerRunning_ = false;
    ServerConfiguration configuration_;
    EmailContentTheme contentTheme_ = EmailContentTheme::automatic;
    // Shared and never changed in place (a change makes a new string), so readers off the main
    // thread can hold it.
    std::shared_ptr<const std::string> rawContent_ = std::make_shared<const std::string>();
    std::optional<std::string> statusMessage_;
    int busyCount_ = 0;
    bool hasLoadedMailboxes_ = false;
    bool showingServerError_ = false;
    std::string serverErrorMessage_;
    bool playSoundOnNewMail_ = true;
    bool decodeQuotedPrintableInRaw_ = false;
    LinkOpenBehavior linkOpenBehavior_ = LinkOpenBehavior::defaultBrowser;
    std::string searchText_;
    std::vector<MessagePtr> filteredMessages_;
    bool showUnreadOnly_ = false;
    std::set<UUID> openedWhileUnreadOnly_;
    std::optional<std::string> activeTag_;
    std::map<std::string, std::int64_t> tagCounts_;
    std::int64_t searchFocusRequestID_ = 0;

    // Derived caches, dropped exactly when an input changes.
    mutable bool locationsValid_ = false;
    mutable std::unordered_map<UUID, MessageLocation> locations_;
    // Lookups since the last structural change: the first is a scan, the second builds the map.
    mutable std::size_t lookupsSinceChange_ = 0;
    mutable std::optional<std::string> rawDisplayCache_;

    // Refresh coalescing: one refresh runs, at most one more is queued; refreshes are numbered.
    bool refreshRunning_ = false;
    bool refreshQueued_ = false;
    std::uint64_t refreshesStarted_ = 0;
    std::uint64_t refreshesEnded_ = 0;
    std::vector<std::pair<std::uint64_t, std::coroutine_handle<>>> refreshWaiters_;
    // Arrivals handled while a refresh's listing was being read: the listing may predate them.
    bool collectingArrivals_ = false;
    std::vector<MessagePtr> arrivalsDuringListing_;

    // Raw loads: only the newest may write `rawContent`.
    std::uint64_t rawLoadGeneration_ = 0;
    // The message whose source the last load put into `rawContent`.
    std::optional<UUID> rawContentMessageID_;
    // The message the newest load opened (its source landed, or on its way).
    std::optional<UUID> rawLoadMessageID_;

    // The parts, declared after `backend_` so that they go first (the listener part joins its
    // worker thread, which may still be using the backend). The scope is built first and goes last,
    // as every change of a property it derives from drops what it derived.
    std::unique_ptr<ListScope> scope_;
    std::unique_ptr<ListenerControl> listener_;
    std::unique_ptr<ArrivalAlerts> alerts_;
    std::unique_ptr<InboxPreferences> preferences_;
    std::unique_ptr<MessageOperations> operations_;
    std::unique_ptr<MessageReadState> readState_;
};

} // namespace postlark

// MessageOperations.hpp - the inbox state's operations on stored mail: deleting, the Trash and restoring
// from it, tag changes, saving and copying a message, and handing its files to the desktop.
#pragma once

#include "inbox/DesktopServices.hpp"
#include "inbox/MessageExportFormat.hpp"
#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"
#include "store/FullMessage.hpp"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class EmailStorage;
class InboxViewModel;

/// Runs the operations that change stored mail or hand a stored message out: deleting mailboxes
/// and messages (to the Trash, or for good after the confirmation), restoring from the Trash,
/// emptying it, adding and removing tags, saving a message to a file, copying its source, and
/// showing or opening its files. What they report lives on the view model: `isBusy` while a store
/// change runs, the delete confirmation's properties, and `statusMessage` ("Moved 2 emails to
/// Trash", "Tagged urgent", "Saved html to …"); after a store change the view model refreshes.
///
/// Threads: main thread only. Store calls and file reads run on the shared task pool
/// (`onTaskPool`) and resume on the main thread; every coroutine holds a QPointer to the view model
/// and ends without touching anything once it is gone. The functions returning void start their
/// work and return at once.
///
/// Ownership: owned by the view model, which it references and which must outlive it; holds the
/// messages waiting for the permanent-deletion confirmation and the folder of the last export. The
/// desktop services are borrowed and outlive the view model.
///
/// Errors: nothing throws to the caller (only `exportContent`, for `raw`); a failure becomes a
/// `statusMessage` line ("Failed to delete message: …"). Emptying the Trash or deleting a mailbox
/// that removed some messages and kept others refreshes and says both counts ("Permanently deleted 7
/// emails from Trash; 3 could not be deleted: Permission denied"). A refused or missing file reaches
/// no desktop service and says nothing.
class MessageOperations {
public:
    MessageOperations(InboxViewModel& model, DesktopServices services);
    MessageOperations(const MessageOperations&) = delete;
    MessageOperations& operator=(const MessageOperations&) = delete;

    // Deletion, Trash and restore.

    QCoro::Task<> deleteMailbox(Mailbox mailbox);
    QCoro::Task<> deleteMailboxes(std::vector<Mailbox> mailboxes);
    QCoro::Task<> deleteMessages(std::vector<MessagePtr> messages);
    QCoro::Task<> confirmPendingDeletion();
    void cancelPendingDeletion();
    QCoro::Task<> performDeletion(std::vector<MessagePtr> messages);
    QCoro::Task<> deleteMessage(MessagePtr message);
    QCoro::Task<> permanentlyDeleteMessages(std::vector<MessagePtr> messages);
    QCoro::Task<> permanentlyDeleteMessage(MessagePtr message);
    QCoro::Task<> restoreMessages(std::vector<MessagePtr> messages);
    QCoro::Task<> restoreMessage(MessagePtr message);
    QCoro::Task<> emptyTrash();

    /// Messages waiting for the permanent-deletion confirmation, in the order given (not observable).
    std::vector<UUID>& pendingDeletionIDs() { return pendingDeletionIDs_; }
    const std::vector<UUID>& pendingDeletionIDs() const { return pendingDeletionIDs_; }

    // Tags.

    QCoro::Task<> addTag(std::string tag, MessagePtr message);
    QCoro::Task<> removeTag(std::string tag, MessagePtr message);

    // Export and file actions. Each starts its work on the main thread and returns at once.

    void exportMessage(MessagePtr message, MessageExportFormat format);
    void copyMessageSource(MessagePtr message);
    /// Shows the message's stored raw file selected in the file manager.
    void showMessageInFileManager(MessagePtr message);
    /// Opens the message's stored raw file with the desktop's default application for mail files.
    void openMessageInDefaultMailApp(MessagePtr message);
    void revealAttachment(EmailAttachment attachment);
    /// The export's content; nothing when the message has none in that format. Throws only for `raw`.
    QCoro::Task<std::optional<std::string>> exportContent(MessageExportFormat format, MessagePtr message);
    static std::string exportFileName(const EmailMessage& message, MessageExportFormat format);
    /// The text with CRLF line ends, as UTF-8 bytes.
    static std::string exportTextData(std::string_view text);
    std::filesystem::path attachmentURL(const EmailAttachment& attachment) const;
    /// The HTML body with its cid: references inlined; nothing when there is no HTML body.
    std::optional<std::string> processedHTML(const FullMessage& message) const;

    /// Which store operation a message action applies to each message.
    enum class MessageStoreAction { byFolder, deletePermanently, restore };

private:
    // Deletion (MessageOperations.cpp).
    /// The action frame of the message operations: busy, one store call per message in order
    /// (stopping at the first failure), then the refresh and `successText`.
    QCoro::Task<> runMessageBatch(std::vector<MessagePtr> messages, MessageStoreAction action,
                                  std::string failurePrefix, std::string successText);
    void clearSelectionOfDeletedMailbox(const std::string& name);
    /// The action frame of one store call: busy; `work` on the task pool; on failure `failurePrefix`
    /// and the error's description; on success `beforeRefresh`, the refresh, then `successText()`.
    QCoro::Task<> runStoreAction(std::function<void(EmailStorage&)> work, std::string failurePrefix,
                                 std::function<std::string()> successText,
                                 std::function<void()> beforeRefresh);

    // Export and file actions (MessageOperationsExport.cpp).
    QCoro::Task<> runExport(MessagePtr message, MessageExportFormat format);
    /// The header listing: "name: value" lines ordered by name ignoring case, joined by line feeds.
    static std::optional<std::string> exportHeaders(const EmailMessage& message);
    QCoro::Task<> runCopyMessageSource(MessagePtr message);
    /// Reveals the folder of the message's raw.eml, or opens the file, when it lies in the store.
    QCoro::Task<> handOverRawFile(MessagePtr message, bool open);
    QCoro::Task<> runRevealAttachment(EmailAttachment attachment);

    InboxViewModel& model_;
    DesktopServices services_;
    std::vector<UUID> pendingDeletionIDs_;
    /// The folder of the last export, where the next save dialog opens.
    std::filesystem::path lastExportFolder_;
};

} // namespace postlark

// EmailStorage.hpp - the on-disk message store with its in-memory index.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "model/UUID.hpp"
#include "store/FullMessage.hpp"
#include "store/FullRecordCache.hpp"
#include "store/MessageFile.hpp"
#include "store/MessageFolderIdentity.hpp"
#include "store/MessageIndex.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class SearchTextFile;
class SearchTextWriter;

/// The message store. Every captured message is one directory *folder*/*ID*/ under the root holding
/// raw.eml (the bytes exactly as received), metadata.json (the record) and, when the message had
/// attachments, Attachments/. The Trash is the folder ".Trash". The index is built in memory by the
/// first operation that needs it, from the metadata.json files; an index snapshot beside them
/// (`IndexSnapshot`) supplies the records of the folders it still matches. The store asks for a new
/// snapshot after a load or Refresh that read anything, and when it closes after changing the index.
///
/// Search texts. What the searches read of each message (`SearchTexts`) is kept in a derived file
/// in the root (`SearchTextFile`), written by a thread of the store's own (`SearchTextWriter`) after
/// each load and each write, and read by the searches through `SearchTextSource`. It is a cache: the
/// message folders decide, and each text serves only the metadata.json it was derived from.
///
/// Light and full records. The index keeps each message as a light record (`LightRecord`): every
/// field but `htmlBody`, `textBody` and `plainTextBody`, which stay on disk, plus the listing snippet
/// (`snippet`). Every operation that hands out a `MessagePtr` hands out light records: `store`,
/// `message`, `currentVersion` (of an indexed message), `allMessages`, `listingSince`, `page`,
/// `latestMessage`, `mailboxes`, `setReadState` and the tag operations. The bodies come only as a
/// `FullMessage`, read from metadata.json on demand: `withBodies` (of any record) and `fullMessage` (by id);
/// the bodies of the last few read stay in a small cache (`FullRecordCache`) while their version is the
/// indexed one. Saving and every mutation accept light records: bodies absent from the record passed are
/// taken from its metadata.json, so they are never lost. Searching light records reads their bodies once into
/// the `SearchTextCache`.
///
/// The store is serialised: every public operation holds one internal mutex for its whole duration,
/// so operations run one at a time and each caller waits for its own result. The exceptions are
/// `store`, which parses, writes and moves a new message into its folder without the mutex and holds
/// it only to index it (the removal of a whole folder waits for stores under way), and the reads of
/// files (`rawData`, `openFile`, `withBodies`), which hold it only to look up. Locks are taken in one
/// order: the folders' lock (whole-folder removals exclusively, stores moving a message in shared),
/// then the mutex, then the staging lock (the ids of stores writing into the staging folder); a
/// failed move to or from the Trash only tries the folders' lock to remove a folder it made.
/// Operations are synchronous and may block on disk I/O; event-loop threads call them through
/// `offload`. Records are shared immutable `MessagePtr`s; to change one, copy it and `save` it.
///
/// Errors: the store's own conditions throw `StoreError`; file-system failures throw
/// `std::filesystem::filesystem_error`, JSON and parser failures their own exceptions, all unchanged.
class EmailStorage {
public:
    /// The store's own error: one text (what()).
    struct StoreError : std::runtime_error {
        using std::runtime_error::runtime_error;
        std::string message() const { return what(); }
    };

    struct Counts {
        std::int64_t total = 0;
        std::int64_t unread = 0;
        /// The sum of the messages' `size` (absent counts 0).
        std::int64_t bytes = 0;
    };
    /// One mailbox of `mailboxCounts`.
    struct MailboxCount {
        std::string name;
        std::int64_t messages = 0;
        std::int64_t unread = 0;
    };
    struct Page {
        std::vector<MessagePtr> messages;
        std::int64_t total = 0;
        std::int64_t unread = 0;
    };

    /// Marker file recording that the one-time content-ID repair has run.
    static constexpr std::string_view contentIDBackfillMarker = ".contentid-backfill-v1";
    /// Folder for restored messages that do not know where they came from.
    static constexpr std::string_view restoredFolderName = "restored";
    /// Folder for captures whose mailbox name leaves nothing safe.
    static constexpr std::string_view anonymousFolderName = "anonymous";
    /// Hidden folder where `store` writes a new message before moving it into its folder; scans
    /// pass over it, and a load removes what an interrupted store left there.
    static constexpr std::string_view stagingFolderName = ".incoming";
    /// Hidden folder into which a permanent deletion first moves each message folder, before it
    /// removes anything (see `deletePermanently`); scans pass over it, and a load removes what an
    /// interrupted deletion left there.
    static constexpr std::string_view deletingFolderName = ".deleting";

    /// A deletion of a whole folder (a mailbox, the Trash) that could not delete every message:
    /// `deleted` messages are gone from disk and index, `failed` message folders lie where they were,
    /// listed and readable, and so does their folder. `reason`: why the first one failed, as the
    /// system words it ("Permission denied").
    struct PartialDeletion : StoreError {
        PartialDeletion(std::int64_t deleted, std::int64_t failed, std::string reason);
        std::int64_t deleted = 0;
        std::int64_t failed = 0;
        std::string reason;
    };

    /// `root` absent: $XDG_DATA_HOME/org.postlark.Postlark (default ~/.local/share/...). Creates the
    /// root when nothing exists at its path; reads nothing else from disk.
    /// Throws StoreError "Unable to resolve application support directory" or the creation error.
    explicit EmailStorage(std::optional<std::filesystem::path> root = std::nullopt);

    EmailStorage(const EmailStorage&) = delete;
    EmailStorage& operator=(const EmailStorage&) = delete;
    /// Leaves an index snapshot for the next start when this session changed the index and the
    /// folders confirm it (`snapshotConfirmedIndex`), stops the search text writer (what it has not
    /// written yet the next load writes) and hands the search text file to the next store on the root.
    ~EmailStorage();

    /// The store root; fixed at construction, readable without waiting.
    const std::filesystem::path& rootPath() const { return root_; }

    /// Writes raw.eml, parses it, writes the attachments and metadata.json into a staging directory,
    /// then moves it to folder/ID and indexes the record. Only the indexing holds the store's lock:
    /// stores parse, write and move in parallel, and a large message delays nobody else. The move is the
    /// one step that makes the message visible, so the files in the staging directory are written in
    /// place (no temporary file each); a staging directory an interrupted store left is removed by
    /// the next load. Nothing is flushed to the device: a stored message survives a crash of the
    /// process, not a power loss. Throws the first failure after removing everything this call
    /// wrote; a failed message never enters the index.
    MessagePtr store(std::string_view raw, const std::string& envelopeFrom,
                     const std::vector<std::string>& recipients, const std::string& mailbox);

    /// Test seam: called by `store` with the new id once its files are written, before it takes the
    /// lock to publish them. Set it before any store runs.
    void setBeforePublishHook(std::function<void(const UUID&)> hook) { beforePublish_ = std::move(hook); }

    /// The steps of a move to or from the Trash, in order (see `moveToTrash`).
    enum class MoveStep {
        /// The destination folder exists; next, the record naming the new place is written.
        folderReady,
        /// metadata.json in the message folder names the new place; next, the folder is renamed.
        recordWritten,
        /// The message folder is in its new place; next, the index takes the record (which cannot fail).
        moved,
    };
    /// Test seam: called after each step of a move with the step. A throw after `folderReady` or
    /// `recordWritten` stands for a failure of what comes next; after `moved` the hook may only end
    /// the process. Set it before any move runs.
    void setMoveStepHook(std::function<void(MoveStep)> hook) { moveStepHook_ = std::move(hook); }

    /// The steps of a permanent deletion, in order (see `deletePermanently`).
    enum class DeleteStep {
        /// A message folder to delete is found; next, it is renamed into the deletion folder.
        found,
        /// That folder lies in the deletion folder, out of every listing; next, the next message.
        renamed,
        /// Every folder to delete lies in the deletion folder (a whole folder's emptied directory
        /// too) and the index has dropped their messages; next, the deletion folder is removed.
        removing,
        /// The deletion folder is gone.
        removed,
    };
    /// Test seam: called after each step of a permanent deletion with the step. A throw after
    /// `found` stands for a failed rename, after `removing` for a failed removal; after `renamed`
    /// and `removed` the hook may only end the process. Set it before any deletion runs.
    void setDeleteStepHook(std::function<void(DeleteStep)> hook) { deleteStepHook_ = std::move(hook); }

    /// Called with the new index generation after every operation that changed the index (a
    /// stored message, a save, a move, a deletion, a tag change, a reload), once the store's lock
    /// is released, on the thread that made the change. Whatever path changed the store, its
    /// observer hears of it the same way. Must not throw and must not call back into a mutation
    /// synchronously. Set it before any operation runs; nothing until set.
    using ChangeObserver = std::function<void(std::uint64_t generation)>;
    void setChangeObserver(ChangeObserver observer) { changeObserver_ = std::move(observer); }

    // Queries: answered from the index, never fail.
    /// Every known folder, sorted by lower-cased name, the Trash last; messages newest first.
    std::vector<Mailbox> mailboxes();
    /// The folders of `mailboxes`, in its order, with their counts instead of their records.
    std::vector<MailboxCount> mailboxCounts();
    /// The indexed record, Trash included; nullptr when absent.
    MessagePtr message(const UUID& id);
    /// The indexed record with `message`'s id, else a copy of `message`.
    MessagePtr currentVersion(const EmailMessage& message);
    /// Newest first.
    std::vector<MessagePtr> allMessages(bool withTrash);
    /// For readers that look again and again: the records of the listing stored or changed after
    /// the stamp of an earlier call, or the whole listing (`since` absent, the stamp too old, or
    /// the index reloaded since); see `MessageIndex::listingSince`. Light records.
    MessageIndex::Listing listingSince(std::optional<std::uint64_t> since, bool withTrash);
    Counts counts(bool withTrash);
    /// Positions [start, start + limit) of the listing (negative start counts as 0); totals always set.
    Page page(std::int64_t start, std::int64_t limit, bool withTrash);
    MessagePtr latestMessage(bool withTrash);

    /// The bytes of the message's raw.eml; does not consult the index. Read through `openFile`, so
    /// a raw path outside the message's own directory throws `MessageFile::Refused`; a missing or
    /// unreadable file throws the read error.
    std::string rawData(const EmailMessage& message);
    /// Opens a stored file of the message (its raw path or an attachment's path) for reading, only
    /// below the message's own directory (see `MessageFile`). The way every reader of stored files
    /// should open them; needs no lock.
    MessageFile openFile(const EmailMessage& message, std::string_view relativePath) const;
    /// The header block of the message's raw source, opened like `openFile`; an empty block when
    /// it cannot be read or its path leaves the message directory.
    RawHeaders headerBlock(const EmailMessage& message) const;
    /// The root joined with the record's relative path (no disk access).
    std::filesystem::path rawPath(const EmailMessage& message) const;
    std::filesystem::path attachmentPath(const EmailAttachment& attachment) const;
    /// `path` relative to the root ("" for the root itself); a path outside the root gives its last
    /// component.
    std::string relativePath(const std::filesystem::path& path) const;

    /// Writes the record's metadata.json beside its raw.eml and upserts it into the index. Bodies
    /// absent from `message` (a light record has none) are those of the file it replaces.
    /// Throws when the file cannot be read or written; the index then keeps the earlier version.
    void save(const EmailMessage& message);
    /// Writes a full record: its bodies as given, an absent one staying absent.
    void save(const FullMessage& message);

    /// `message` with its bodies read from its metadata.json (where the index knows the message to
    /// be now; the record's own paths otherwise). Nothing when the message's files are gone (it was
    /// deleted meanwhile); throws other read and decode errors, and `MessageFile::Refused` for a
    /// record whose paths leave its message directory.
    std::optional<FullMessage> withBodies(const EmailMessage& message);
    /// The indexed message with its bodies; nothing when not indexed or gone.
    std::optional<FullMessage> fullMessage(const UUID& id);
    /// The listing snippet (`MessageSnippet`) of a record: kept with a light record, computed from
    /// the bodies of any other. Never reads the disk.
    static std::string snippet(const MessagePtr& message);
    /// Sets the read flag on the store's current version inside one operation, so no tag change made
    /// meanwhile is lost. Returns the updated record (unchanged when the flag already had that value),
    /// nullptr when the id is not indexed. Throws when the save fails.
    MessagePtr setReadState(const UUID& id, bool isRead);

    // Mutations: the disk changes first, the index second.
    /// Moves the current version's directory into .Trash and remembers its folder; a current version
    /// already in the Trash stays where it is. Throws StoreError "Source message directory not found".
    ///
    /// A move is all or nothing: the source folder is checked, the destination folder made, the
    /// record naming the new place written into the message folder, and only then is the folder
    /// renamed in one step. A failure undoes what was done (the old record put back, a destination
    /// folder this move made removed), so a full disk changes nothing; a crash between two steps
    /// leaves a folder whose record names the other place, which the next load puts right (the
    /// folder's place wins, `StoreIndexLoader`).
    void moveToTrash(const EmailMessage& message);
    /// Moves a Trash message back to its original folder ("restored" when it is unknown or not one
    /// path component), moved like `moveToTrash`. A directory of the same id in the destination makes
    /// it fail. The source is checked before the destination folder is made, so a failed restore
    /// leaves no empty mailbox behind.
    /// Throws StoreError "Message is not in Trash", "Source message directory not found in Trash".
    void restore(const EmailMessage& message);
    /// Removes the store's current version of the message (the passed record when not indexed) from
    /// disk and index, wherever it lies; a directory already gone is no error. Throws StoreError when
    /// the record's raw path is not of the form folder/ID/raw.eml (nothing is removed then).
    ///
    /// A permanent deletion is all or nothing for each message, and the index follows the disk. Its
    /// steps (`DeleteStep`): (1) the message folder is renamed into the hidden deletion folder
    /// (`deletingFolderName`) under a fresh name, one step that takes the whole message out of every
    /// listing; (2) the index drops the message; (3) the deletion folder is removed with everything in
    /// it. A failed rename throws that error and leaves the message where it was, listed and readable;
    /// a failed removal is only logged, as the message is gone for every reader already. A crash
    /// after (1) leaves a folder the next load never lists and removes, with one log line; so no
    /// message is ever listed with some of its files removed.
    void deletePermanently(const EmailMessage& message);
    /// Messages in the Trash (by the store's current version) are deleted for good; others move there.
    void deleteMessage(const EmailMessage& message);
    /// `deleteMailbox` of the Trash.
    void emptyTrash();
    /// Removes a whole folder (".Trash" empties the Trash) and returns how many indexed messages it
    /// held. Each message folder in it goes as `deletePermanently` says, then the emptied folder the
    /// same way. Throws StoreError for a name that is not one path component (empty, ".", "..", or
    /// containing "/"), and `PartialDeletion` when some message folders could not be renamed: those
    /// stay, indexed, with their folder, while the others are gone from disk and index.
    std::int64_t deleteMailbox(const std::string& folder);
    /// Deletes a known folder (exact name) and returns how many messages it held; 0 for unknown names.
    /// Throws as `deleteMailbox`.
    std::int64_t wipeMailbox(const std::string& folder);

    // Tags. Single-message operations start from the current version and write only on change;
    // they return the stored record after the call.
    MessagePtr setTags(const EmailMessage& message, const std::vector<std::string>& tags);
    MessagePtr addTags(const EmailMessage& message, const std::vector<std::string>& tags);
    MessagePtr removeTags(const EmailMessage& message, const std::vector<std::string>& tags);
    /// Renames the tag `oldName` (trimmed, any case) to the normalised `newName` on every message;
    /// returns the number of messages whose tags changed.
    std::int64_t renameTag(const std::string& oldName, const std::string& newName);
    /// Removes the tag (trimmed, any case) from every message; returns how many carried it.
    std::int64_t deleteTag(const std::string& name);
    /// Messages per tag, Trash included; each tag under its smallest spelling.
    std::map<std::string, std::int64_t> tagCounts();
    /// Messages outside the Trash per tag (equal ignoring case), each under its smallest spelling
    /// among those messages.
    std::map<std::string, std::int64_t> visibleTagCounts();

    /// Forgets the index and rebuilds it from disk (running the content-ID repair if still due).
    void reloadIndex();
    /// Brings the index up to date with the disk, as a load would build it now, reading only what
    /// changed since its records were read (`IndexReconciler`): message folders added, moved or
    /// removed behind the store's back and records changed on disk show from then on, with the
    /// load's repairs. Unchanged records stay the same shared records; when nothing changed the index
    /// stays as it was and nobody is told of a change. What the window's Refresh runs.
    void reconcileIndex();

    /// Blocks until the search texts of everything loaded and written so far are in the search text
    /// file (or found not writable), for benchmarks and tests that measure or check the file.
    void waitForSearchTexts();

private:
    class ChangeLock;

    // Everything below runs with mutex_ held.
    void ensureIndexLoaded();
    /// Forgets the index and loads it again, as `reloadIndex` says.
    void reloadLocked();
    /// When the index changed since the snapshot last asked for, checks it against the folders as a
    /// Refresh would (reading again what changed since it was read, this session's writes among them)
    /// and, only when they agree in everything, asks for a snapshot of it as read now. Changes
    /// nothing in the index. Takes the lock itself; logs what fails.
    void snapshotConfirmedIndex() noexcept;
    /// Asks for a snapshot of the index with the identities of its records' folders.
    void scheduleSnapshotLocked();
    /// The proven identities by id (`identities_`, made whole first).
    const MessageFolderIdentities& identitiesLocked();
    /// Writes the new message's files into `directory` and builds its record; runs without the lock.
    /// `textsKey`: the key of its search texts (the digest of its metadata.json).
    EmailMessage writeMessage(const std::filesystem::path& directory, const UUID& id,
                              const std::string& folder, std::string_view raw,
                              const std::string& envelopeFrom, const std::vector<std::string>& recipients,
                              std::uint64_t& textsKey) const;

    /// The longest file name the store's file system accepts; asked once. Needs no lock.
    std::size_t nameLimit() const;

    MessagePtr currentVersionLocked(const EmailMessage& message);
    void saveLocked(const EmailMessage& message);
    /// Writes `record` as metadata.json in `directory` (absent bodies from the file there, unless
    /// `bodiesGiven`: then written as the record has them) and indexes its light record, which it
    /// returns.
    MessagePtr writeRecordLocked(EmailMessage record, const std::filesystem::path& directory,
                                 bool bodiesGiven = false);
    /// Indexes the light record of `record`, just written as metadata.json with the digest
    /// `textsKey`, and returns it; its search texts are those stored under `replacedKey` (the digest
    /// of the file it replaced, 0 for none) when they still read the same, else derived anew.
    MessagePtr indexLocked(EmailMessage record, std::uint64_t textsKey, std::uint64_t replacedKey);
    MessagePtr commitTags(MessagePtr record, const std::vector<std::string>& candidate);
    /// Moves the current version's directory to `folder`/ID and indexes the record as it then
    /// reads (`originalFolder` as given), all or nothing (see `moveToTrash`). Throws
    /// StoreError(`notFound`) when the directory is gone, before anything changes.
    void relocateLocked(const EmailMessage& current, const std::string& folder,
                        std::optional<std::string> originalFolder, const char* notFound);
    void moveToTrashLocked(const EmailMessage& message);
    std::vector<Mailbox> buildMailboxesLocked() const;
    /// The folder names in `mailboxes` order: every known folder and every folder holding messages.
    std::vector<std::string> mailboxNamesLocked() const;
    void deletePermanentlyLocked(const EmailMessage& message);
    std::int64_t deleteMailboxLocked(const std::string& folder);
    /// Renames the message folder (or emptied mailbox folder) at `directory` into the deletion
    /// folder, making that folder first; throws what fails, leaving `directory` where it was.
    void renameForDeletionLocked(const std::filesystem::path& directory);
    /// Removes the deletion folder; a failure is logged, and the next load tries again.
    void finishDeletionLocked() noexcept;
    void deleteStep(DeleteStep step) const {
        if (deleteStepHook_)
            deleteStepHook_(step);
    }
    std::filesystem::path messageDirectoryPath(const EmailMessage& message) const;

    std::filesystem::path root_;
    std::shared_ptr<SearchTextFile> searchTexts_;
    /// The root as light records keep it, to read their bodies back; it carries `searchTexts_`.
    std::shared_ptr<const std::filesystem::path> rootShared_;
    std::unique_ptr<SearchTextWriter> textWriter_;
    std::mutex mutex_;
    EmailParser parser_;
    MessageIndex index_;
    /// Bodies of the full records read last, for the versions indexed then.
    FullRecordCache recentBodies_;
    /// The last mailbox listing and the index generation it was built from.
    std::vector<Mailbox> mailboxesSnapshot_;
    std::uint64_t mailboxesGeneration_ = 0;
    /// Written with `mutex_` held; read without it by `store`, which claims its staging directory
    /// under `stagingMutex_` alone once the index is loaded.
    std::atomic<bool> indexLoaded_{false};
    /// The proven identity of each indexed record's folder as it was read (`MessageFolderIdentity`);
    /// a store write changes a folder's identity, so an entry left from before it proves nothing.
    /// The last load's or Refresh's are first kept as a list (`loadedIdentities_`, a start then
    /// makes no node per message) and moved here when a lookup first needs them; one of the two is
    /// empty.
    MessageFolderIdentities identities_;
    MessageFolderIdentityList loadedIdentities_;
    /// The index generation the last snapshot asked for holds (or that a snapshot matched at load).
    std::uint64_t snapshotGeneration_ = 0;
    /// Ids of the stores now writing into the staging folder, which a load must leave alone; guarded
    /// by `stagingMutex_`, which a load holds throughout (taken after `mutex_`, never before it).
    std::set<UUID> staging_;
    std::mutex stagingMutex_;
    /// Held shared by each store from the move of its message into a folder until it holds `mutex_`
    /// to index the message, and exclusively while a whole folder is removed, so no message lands in
    /// a folder as it goes. Taken before `mutex_`, never after it.
    std::shared_mutex folderMutex_;
    /// `nameLimit` once known, 0 before.
    mutable std::atomic<std::size_t> nameLimit_{0};
    std::function<void(const UUID&)> beforePublish_;
    std::function<void(MoveStep)> moveStepHook_;
    std::function<void(DeleteStep)> deleteStepHook_;
    ChangeObserver changeObserver_;
};

/// The store's lock held for one mutation: when it is released, the change observer learns of a
/// moved index generation, outside the lock so the observer may read the store.
class EmailStorage::ChangeLock {
public:
    explicit ChangeLock(EmailStorage& store)
        : store_(store), lock_(store.mutex_), before_(store.index_.generation()) {}
    ~ChangeLock() {
        if (!lock_.owns_lock())
            return;
        const std::uint64_t after = store_.index_.generation();
        lock_.unlock();
        if (after != before_ && store_.changeObserver_)
            store_.changeObserver_(after);
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    /// Gives the lock up on a path that changed nothing, without telling anyone.
    void releaseUnchanged() { lock_.unlock(); }

private:
    EmailStorage& store_;
    std::unique_lock<std::mutex> lock_;
    std::uint64_t before_;
};

} // namespace postlark

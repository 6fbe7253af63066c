// StoreIndexLoader.hpp - building the store's index from the metadata.json files on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "platform/FileDescriptor.hpp"
#include "store/IndexSnapshot.hpp"
#include "store/MessageFolderIdentity.hpp"
#include "store/MessageIndex.hpp"
#include "store/StoreLayout.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace postlark {

/// Scans the store root and builds a fresh index, with the repairs that loading makes on the way:
/// a record without a size gets the size of its raw.eml, once per marker file the attachments
/// stored without content IDs get them from their raw messages, and what interrupted or failed
/// stores left behind goes (the atomic writer's temporary files, a message directory holding
/// nothing else, unfinished staging directories), reported in one log line. A directory holding
/// raw.eml or metadata.json is never removed, except in the deletion folder, whose messages an
/// interrupted deletion had already taken out of every listing: those are removed, in one log line.
///
/// Nothing the user did not delete may become unreachable, and an id must always lead to the folder
/// it was listed with, so these repairs are made, each logged with one line per message and written
/// back atomically (a failed write leaves the file, while the index still gets the repaired record):
/// - The folder a message lies in wins over its record: a record whose folder or paths name another
///   place (a move interrupted between its steps, a folder moved by hand) gets the place's folder
///   and paths; one found in the Trash with another folder keeps that folder as its original one,
///   one found outside the Trash with the Trash as its folder loses its original folder. A message
///   folder's name is its id: a record naming another id (a hand edit) gets the folder's name.
///   One atomic write (step `recordRepaired`); a crash before it leaves the file to be repaired
///   again by the next load.
/// - A message folder that is a copy of another (its record names another folder, where a message
///   folder of the same name lies, as a hand copy into a second mailbox leaves it), and every folder
///   but one of those holding records of one id, gets a fresh id, so that both are listed: (1) the
///   folder is renamed to the fresh id, never over anything (step `copyRenamed`); a crash after it
///   leaves a folder whose record names the old id and place, which the next load repairs as above;
///   (2) its record, naming the fresh id and place, is written atomically (step `copyRecordWritten`).
///   Of folders holding one id, the one the index or snapshot knew the message in keeps it; without
///   one, the first by folder name then folder name of the message folder, in byte order. A folder
///   that cannot be renamed is left out of the listing with its log line.
/// - A metadata.json that cannot be read or decoded (empty, truncated, invalid) is made again from
///   raw.eml with the store's own parser: captured at raw.eml's modification time, unread, no
///   tags, no envelope. Without a readable raw.eml (or a folder name that is no message id) the
///   folder is left alone and logged.
/// Both run only for the records that need them; the rest of the scan is unchanged.
///
/// No symbolic link is followed: every file and directory of a message is opened beneath its folder
/// with O_NOFOLLOW (the folders as the listing found them, links passed over), so a link placed in
/// the store never makes the load read, size or write anything elsewhere. A message whose
/// metadata.json is a link is left alone and not listed, one log line; one whose raw.eml or
/// Attachments folder is a link keeps the record its metadata.json holds, with one log line, and
/// is neither rebuilt nor sized through the link (rebuilding it is left alone, as without raw.eml).
///
/// The index gets light records (`LightRecord`): each file is decoded by one pass that drops the
/// three bodies as it meets them, after taking the snippet from them, so the load never holds a
/// store's worth of bodies. Each record carries the key of its search texts, the digest of the
/// metadata.json as it now lies on disk (a repair's when written); 0 where the file was rewritten
/// otherwise or could not be written. Beside each record it gives the identity of the folder and
/// metadata.json it was read from (`MessageFolderIdentity`), when that proves them; nothing for a
/// record that was repaired, rebuilt or written otherwise. Runs inside the store operation that needs the
/// index (the store holds its lock); reading and decoding the files is spread over a few threads of its own.
/// Never fails: each failure drops only the item it concerns, and a failed repair leaves the file as it was.
class StoreIndexLoader {
public:
    /// `activeStaging`: ids of stores still writing into the staging folder; left alone.
    StoreIndexLoader(std::shared_ptr<const std::filesystem::path> root, std::set<UUID> activeStaging)
        : rootShared_(std::move(root)), root_(*rootShared_), activeStaging_(std::move(activeStaging)) {}

    /// Runs the content-ID repair unless its marker exists, then scans. `identities` gets the proven
    /// identity of each indexed record's folder.
    MessageIndex load(MessageFolderIdentityList& identities);
    /// The same, taking the records of `snapshot` where their message folders still have the
    /// identity it recorded (`IndexReconciler`) and reading the rest. `matched` tells whether the
    /// snapshot held exactly what the folders hold (nothing read again, nothing gone).
    MessageIndex load(const IndexSnapshot::Contents& snapshot, bool& matched,
                      MessageFolderIdentityList& identities);

    /// The steps of the load's writes after which a crash test stops the process.
    enum class Step { recordRepaired, copyRenamed, copyRecordWritten };
    /// Called after each step on the thread that made it, process-wide: for crash tests only, set
    /// before any load runs.
    static void setStepHook(std::function<void(Step)> hook);

    /// A message directory: the folder holding it and its own name.
    struct Place {
        std::string folder;
        std::string name;
    };
    /// The records of the given message directories, one for each in their order, each read, tidied
    /// and repaired as `load` does; a directory holding no message gives nullptr. `identities` gets
    /// the proven identity of each (same order). No content-ID repair, no staging clean-up, no
    /// check of ids across them (`separateDuplicates`).
    std::vector<MessagePtr> loadMessages(const std::vector<Place>& places,
                                         std::vector<std::optional<MessageFolderIdentity>>& identities);

    /// The folders and message directories a scan visits, in listing order, with each folder open
    /// (O_PATH) so that what it holds is reached without walking the root's path again.
    struct Listing {
        /// A message directory, with the index of the folder holding it.
        struct Entry {
            std::size_t folder;
            std::string name;
        };
        std::vector<StoreLayout::ListedDirectory> folders;
        std::set<std::string> folderNames;
        std::vector<Entry> entries;
        /// The path of `entry`'s directory (made on demand: kept for every entry, paths were most
        /// of the listing's memory).
        std::filesystem::path pathOf(const Entry& entry) const {
            return folders[entry.folder].path / entry.name;
        }
        /// One per folder, -1 where it could not be opened (reach it by path then). A deque:
        /// descriptors are neither moved nor copied.
        std::deque<FileDescriptor> folderFDs;
    };
    /// What a scan of the store at `root` finds; nothing when the root cannot be listed.
    static std::optional<Listing> list(const std::filesystem::path& root);

    /// Leaves one record per id among `records` (one per entry of `listing`, nullptr for none): of
    /// the entries holding one id, all but one get a fresh id as the class comment says (their
    /// record replaced, their identity dropped; nullptr when that failed). `known(i)`: whether the
    /// index or snapshot knew the message in entry i's place, which then keeps the id. The entries
    /// whose record it replaced.
    std::vector<std::size_t> separateDuplicates(const Listing& listing, std::vector<MessagePtr>& records,
                                                std::vector<std::optional<MessageFolderIdentity>>& identities,
                                                const std::function<bool(std::size_t)>& known);

private:
    MessageIndex scan(MessageFolderIdentityList& identities);
    /// The light record of the message directory `name` in `folder` (open as `folderFD`, or -1) at
    /// `directory`, repaired or rebuilt as needed; nullptr when it holds no message.
    MessagePtr loadMessage(int folderFD, const std::string& folder, const std::string& name,
                           const std::filesystem::path& directory,
                           std::optional<MessageFolderIdentity>& identity);
    /// Logs what the tidying removed since the last report, in one line.
    void reportRemovals();
    void removeStagingLeftovers();
    /// Removes what an interrupted permanent deletion left in the deletion folder (messages it had
    /// already taken out of every listing), with one log line.
    void removeDeletionLeftovers();
    /// Logs each folder that `StoreLayout::listFolders` leaves out for its name, one line each.
    void reportUnroutableFolders() const;
    /// What a message directory's metadata.json gave; `linked` when it is a symbolic link.
    enum class Metadata { absent, read, unreadable, linked };
    /// Removes the leftovers in one message directory (`name` in the folder open as `folderFD`, or
    /// `directory` by path when that is -1) and reads its metadata.json into `text`; `unreadable`
    /// (with the reason in `text`) when it is there and cannot be read. `links` names the message's
    /// other files found to be symbolic links ("raw.eml", "Attachments folder"), "" when none.
    /// `identity`: the proven identity of the directory and metadata.json as they were just before
    /// the read.
    Metadata tidyAndReadMetadata(int folderFD, const std::string& name,
                                 const std::filesystem::path& directory, std::string& text,
                                 std::string& links, std::optional<MessageFolderIdentity>& identity);
    /// The record of the message in `folder`/`name` (at `directory`, open beneath `folderFD` as
    /// `tidyAndReadMetadata` says) made again from its raw.eml, as the
    /// class comment says, and written; nothing when that cannot be done. `problem` says what is
    /// wrong with its metadata.json, for the log line. `textsKey`: the digest of the file written, 0
    /// when it was not.
    std::optional<EmailMessage> rebuildRecord(int folderFD, const std::string& folder,
                                              const std::string& name, const std::filesystem::path& directory,
                                              const std::string& problem, std::uint64_t& textsKey) const;
    /// Puts the record (decoded from `text`, the file's bytes) where the message lies, as the class
    /// comment says, and writes it back; `record` is the light record the scan decoded. False when
    /// it already agreed with its place. `textsKey` becomes the digest of the file written, if any.
    bool repairPlace(EmailMessage& record, const std::string& text, const std::string& folder,
                     const std::string& name, const std::filesystem::path& directory,
                     std::uint64_t& textsKey) const;
    /// Whether the message folder `folder`/`name` holding `record` is a copy of another: its record
    /// names another folder, where a message folder of the same name lies.
    bool isCopyOfAnother(const EmailMessage& record, const std::string& folder,
                         const std::string& name) const;
    /// Gives the message folder `folder`/`name` (at `directory`, holding `record` decoded from
    /// `text`) a fresh id, as the class comment says; `record` becomes the record written. `other`
    /// names the folder that keeps the id, for the log line. False (logged) when the folder could
    /// not be renamed. `textsKey` becomes the digest of the file written, if any.
    bool separateCopy(EmailMessage& record, const std::string& text, const std::string& folder,
                      const std::string& name, const std::filesystem::path& directory,
                      std::uint64_t& textsKey, const std::string& other) const;
    /// `separateCopy` of the message folder `folder`/`name`, read again; its new light record, or
    /// nullptr when it could not be read or renamed (logged).
    MessagePtr separateCopyAt(const std::string& folder, const std::string& name, const std::string& other);
    /// The size of raw.eml in the message directory `name` (in the folder open as `folderFD`, or at
    /// `messageDirectory` when that is -1), written into its metadata.json; nothing when raw.eml is
    /// not a regular file there.
    static std::optional<std::int64_t> backfillSize(int folderFD, const std::string& name,
                                                    const std::filesystem::path& messageDirectory);
    void backfillContentIDsIfNeeded();
    static void backfillContentIDs(const std::filesystem::path& messageDirectory);

    std::shared_ptr<const std::filesystem::path> rootShared_;
    std::filesystem::path root_;
    std::set<UUID> activeStaging_;
    /// When this loader was made: the files it reads are proven by times well before it.
    std::chrono::system_clock::time_point readSince_ = std::chrono::system_clock::now();
    EmailParser parser_;
    std::atomic<std::size_t> removedFiles_{0};
    std::atomic<std::size_t> removedDirectories_{0};
};

} // namespace postlark

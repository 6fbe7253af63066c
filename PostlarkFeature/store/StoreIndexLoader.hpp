// StoreIndexLoader.hpp - building the store's index from the metadata.json files on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "platform/FileDescriptor.hpp"
#include "store/IndexSnapshot.hpp"
#include "store/MessageIndex.hpp"
#include "store/StoreLayout.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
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
/// Nothing the user did not delete may become unreachable, so two repairs are made, each logged
/// with one line per message and written back atomically (a failed write leaves the file, while
/// the index still gets the repaired record):
/// - The folder a message lies in wins over its record: a record whose folder or paths name another
///   place (a move interrupted between its steps, a folder moved by hand) gets the place's folder
///   and paths; one found in the Trash with another folder keeps that folder as its original one,
///   one found outside the Trash with the Trash as its folder loses its original folder.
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
/// otherwise or could not be written. Runs inside the store operation that needs the index (the store holds
/// its lock); reading and decoding the files is spread over a few threads of its own. Never fails: each
/// failure drops only the item it concerns, and a failed repair leaves the file as it was.
class StoreIndexLoader {
public:
    /// `activeStaging`: ids of stores still writing into the staging folder; left alone.
    StoreIndexLoader(std::shared_ptr<const std::filesystem::path> root, std::set<UUID> activeStaging)
        : rootShared_(std::move(root)), root_(*rootShared_), activeStaging_(std::move(activeStaging)) {}

    /// Runs the content-ID repair unless its marker exists, then scans.
    MessageIndex load();
    /// The same, taking the records of `snapshot` where their message folders have not changed
    /// since it was read (`IndexReconciler`) and reading the rest. `matched` tells whether the
    /// snapshot held exactly what the folders hold (nothing read again, nothing gone).
    MessageIndex load(const IndexSnapshot::Contents& snapshot, bool& matched);

    /// A message directory: the folder holding it and its own name.
    struct Place {
        std::string folder;
        std::string name;
    };
    /// The records of the given message directories, one for each in their order, each read, tidied
    /// and repaired as `load` does; a directory holding no message gives nullptr. No content-ID
    /// repair, no staging clean-up.
    std::vector<MessagePtr> loadMessages(const std::vector<Place>& places);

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

private:
    MessageIndex scan();
    /// The light record of the message directory `name` in `folder` (open as `folderFD`, or -1) at
    /// `directory`, repaired or rebuilt as needed; nullptr when it holds no message.
    MessagePtr loadMessage(int folderFD, const std::string& folder, const std::string& name,
                           const std::filesystem::path& directory);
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
    Metadata tidyAndReadMetadata(int folderFD, const std::string& name,
                                 const std::filesystem::path& directory, std::string& text,
                                 std::string& links);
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
    EmailParser parser_;
    std::atomic<std::size_t> removedFiles_{0};
    std::atomic<std::size_t> removedDirectories_{0};
};

} // namespace postlark

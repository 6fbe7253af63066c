// IndexSnapshot.hpp - the index's light records kept in one file beside the folders, for a fast start.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/MessageFolderIdentity.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace postlark {

/// A cache of the store's light records (`LightRecord`) in one binary file directly under the root,
/// so that a start reads one file instead of every metadata.json. It is only ever a hint: the load
/// lists the folders as always and keeps a record from it only where the store can prove that the
/// folder holds the very file the record was read from: each record is kept with the identity of
/// its message folder and metadata.json as they were read (`MessageFolderIdentity`), and the file
/// names the identity (device and inode) of the store root it was written for. A record whose files
/// do not show that identity now is read from its folder (`IndexReconciler`'s judgement); a record
/// the store could not prove when the snapshot was asked for is not written at all. A file that is
/// missing, of another version, of another root (a copy of a sibling store's), cut short or altered
/// (its length and checksum say so) is not used at all.
///
/// Written atomically through one fixed temporary name, so an interrupted write leaves the old file
/// whole and its leftover is overwritten by the next write, never accumulating. Steps of `write`,
/// each a crash point that leaves the old file whole: (1) the root's identity is taken and the
/// records encoded in memory; (2) the temporary file is written; (3) it replaces the file in one
/// rename. Stateless and thread-safe; `write` throws the system's error, `read` throws nothing.
struct IndexSnapshot {
    /// The file's name under the root; hidden, and a file, so no listing of folders meets it.
    static constexpr std::string_view fileName = ".index-snapshot";
    /// The name it is written under before it replaces the file.
    static constexpr std::string_view temporaryName = ".index-snapshot.tmp";

    struct Contents {
        /// Light records, in no particular order.
        std::vector<MessagePtr> records;
        /// The identity of each record's folder when it was read, in the order of `records`.
        std::vector<MessageFolderIdentity> identities;
    };

    /// Writes those of `records` (light records) that have an identity in `identities` (in the same
    /// order; nothing where unproven), with the identity of `root`, to the file under `root`.
    /// `keepGoing` is asked now and then, the last time just before the file is replaced; when it
    /// says no, the write stops and leaves the old file as it was. Whether the file was written.
    static bool write(const std::filesystem::path& root, const std::vector<MessagePtr>& records,
                      const std::vector<std::optional<MessageFolderIdentity>>& identities,
                      const std::function<bool()>& keepGoing = {});
    /// The file under `root` decoded into light records of the store at `sharedRoot`; nothing when
    /// it is missing or unusable. `problem` gets why it was unusable (empty when it was missing).
    static std::optional<Contents> read(const std::shared_ptr<const std::filesystem::path>& sharedRoot,
                                        std::string& problem);
};

} // namespace postlark

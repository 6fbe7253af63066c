// IndexSnapshot.hpp - the index's light records kept in one file beside the folders, for a fast start.
#pragma once

#include "model/EmailMessage.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace postlark {

/// A cache of the store's light records (`LightRecord`) in one binary file directly under the root,
/// so that a start reads one file instead of every metadata.json. It is only ever a hint: the load
/// lists the folders as always and keeps a record from it only where its message folder is where
/// the record says and its metadata.json has not changed since `readSince` (`IndexReconciler`'s
/// judgement); everything else is read from the folders. A file that is missing, of another
/// version, cut short or altered (its length and checksum say so) is not used at all.
///
/// Written atomically through one fixed temporary name, so an interrupted write leaves the old file
/// whole and its leftover is overwritten by the next write, never accumulating. Stateless and
/// thread-safe; `write` throws the system's error, `read` throws nothing.
struct IndexSnapshot {
    /// The file's name under the root; hidden, and a file, so no listing of folders meets it.
    static constexpr std::string_view fileName = ".index-snapshot";
    /// The name it is written under before it replaces the file.
    static constexpr std::string_view temporaryName = ".index-snapshot.tmp";

    struct Contents {
        /// Light records, in no particular order.
        std::vector<MessagePtr> records;
        /// When the reading of the disk these records reflect began: a record's metadata.json
        /// changed before this time is what the record holds.
        std::chrono::system_clock::time_point readSince;
    };

    /// Writes `records` (light records) with `readSince` to the file under `root`. `keepGoing` is
    /// asked now and then; when it says no, the write stops and leaves the old file as it was.
    /// Whether the file was written.
    static bool write(const std::filesystem::path& root, const std::vector<MessagePtr>& records,
                      std::chrono::system_clock::time_point readSince,
                      const std::function<bool()>& keepGoing = {});
    /// The file under `root` decoded into light records of the store at `sharedRoot`; nothing when
    /// it is missing or unusable. `problem` gets why it was unusable (empty when it was missing).
    static std::optional<Contents> read(const std::shared_ptr<const std::filesystem::path>& sharedRoot,
                                        std::string& problem);
};

} // namespace postlark

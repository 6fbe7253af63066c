// StoreIndexLoader.hpp - building the store's index from the metadata.json files on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "store/MessageIndex.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace postlark {

/// Scans the store root and builds a fresh index, with the repairs that loading makes on the way:
/// a record without a size gets the size of its raw.eml, once per marker file the attachments
/// stored without content IDs get them from their raw messages, and what interrupted or failed
/// stores left behind goes (the atomic writer's temporary files, a message directory holding
/// nothing else, unfinished staging directories), reported in one log line. A directory holding
/// raw.eml or metadata.json is never removed.
///
/// The index gets light records (`LightRecord`): each file is decoded by one pass that drops the
/// three bodies as it meets them, after taking the snippet from them, so the load never holds a
/// store's worth of bodies. Runs inside the store operation that needs the index (the store holds
/// its lock); reading and decoding the files is spread over a few threads of its own. Never fails: each
/// failure drops only the item it concerns, and a failed repair leaves the file as it was.
class StoreIndexLoader {
public:
    /// `activeStaging`: ids of stores still writing into the staging folder; left alone.
    StoreIndexLoader(std::shared_ptr<const std::filesystem::path> root, std::set<UUID> activeStaging)
        : rootShared_(std::move(root)), root_(*rootShared_), activeStaging_(std::move(activeStaging)) {}

    /// Runs the content-ID repair unless its marker exists, then scans.
    MessageIndex load();

private:
    MessageIndex scan();
    void removeStagingLeftovers();
    /// Removes the leftovers in one message directory (`name` in the folder open as `folderFD`, or
    /// `directory` by path when that is -1) and reads its metadata.json into `text`; false when it
    /// holds none or it cannot be read.
    bool tidyAndReadMetadata(int folderFD, const std::string& name, const std::filesystem::path& directory,
                             std::string& text);
    static std::optional<std::int64_t> backfillSize(const std::filesystem::path& messageDirectory);
    void backfillContentIDsIfNeeded();
    static void backfillContentIDs(const std::filesystem::path& messageDirectory);

    std::shared_ptr<const std::filesystem::path> rootShared_;
    std::filesystem::path root_;
    std::set<UUID> activeStaging_;
    std::atomic<std::size_t> removedFiles_{0};
    std::atomic<std::size_t> removedDirectories_{0};
};

} // namespace postlark

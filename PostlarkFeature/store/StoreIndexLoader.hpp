// StoreIndexLoader.hpp - building the store's index from the metadata.json files on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/EmailParser.hpp"
#include "store/MessageIndex.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace postlark {

/// Scans the store root and builds a fresh index, with the repairs that loading makes on the way:
/// a record without a size gets the size of its raw.eml, and once per marker file the attachments
/// stored without content IDs get them from their raw messages.
///
/// Runs inside the store operation that needs the index (the store holds its lock); reading and
/// decoding the files is spread over a few threads of its own. Never fails: each failure drops only
/// the item it concerns, and a failed repair leaves the file as it was.
class StoreIndexLoader {
public:
    explicit StoreIndexLoader(std::filesystem::path root) : root_(std::move(root)) {}

    /// Runs the content-ID repair unless its marker exists, then scans.
    MessageIndex load();

private:
    MessageIndex scan();
    std::optional<std::int64_t> backfillSize(const EmailMessage& record,
                                             const std::filesystem::path& messageDirectory);
    void backfillContentIDsIfNeeded();
    static void backfillContentIDs(const std::filesystem::path& messageDirectory);

    std::filesystem::path root_;
};

} // namespace postlark

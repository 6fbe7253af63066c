// MessageFolderIdentity.hpp - what proves a message folder unchanged since its record was read.
#pragma once

#include "model/UUID.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

struct stat;

namespace postlark {

/// The identity of a message folder and of its metadata.json as they were when the record was read
/// from them: device, inode, size, status-change and modification times of each. A rename gives the
/// moved folder a new status-change time, every write of metadata.json (the store's atomic writes
/// make a new inode) a new inode or times, and a copy new inodes, so a folder whose two files still
/// have the identity recorded holds the file the record was read from. Only an identity whose times
/// lie a clock margin before the reading began proves anything (`proven`): file times come from a
/// coarse clock, so a file changed just before or while it was read could change again without its
/// times moving. Pure value; thread-safe.
struct MessageFolderIdentity {
    struct File {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t changedNs = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const File&) const = default;
    };
    File folder;
    File metadata;
    bool operator==(const MessageFolderIdentity&) const = default;

    /// The identity of a folder and its metadata.json from their status (taken without following a
    /// link), when it proves them: the folder a directory, metadata.json a regular file, and neither
    /// changed since `readSince` less the clock margin. Nothing otherwise.
    static std::optional<MessageFolderIdentity> proven(const struct stat& folder, const struct stat& metadata,
                                                       std::chrono::system_clock::time_point readSince);
    /// Whether the folder `name` in the directory open as `parentFD` (or at `path` when that is -1;
    /// the other may be null) and its metadata.json have exactly this identity now; a link is not
    /// followed.
    bool matches(int parentFD, const char* name, const char* path) const;
    /// The identity as `stat` gives it; no judgement.
    static File of(const struct stat& info);

    /// How far before the reading began a file's times must lie: the kernel stamps files from a
    /// coarse clock, a tick or so behind the one the reading was stamped with.
    static constexpr std::chrono::seconds clockSlack{1};
};

/// Proven identities by message id.
using MessageFolderIdentities = std::unordered_map<UUID, MessageFolderIdentity>;
/// The same as a list, made without a node per message where no lookup follows.
using MessageFolderIdentityList = std::vector<std::pair<UUID, MessageFolderIdentity>>;

} // namespace postlark

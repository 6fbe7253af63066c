// MessageFolderIdentity.cpp - what proves a message folder unchanged since its record was read.
#include "store/MessageFolderIdentity.hpp"

#include "store/StoreLayout.hpp"

#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace postlark {

namespace {

std::int64_t nanoseconds(const timespec& time) {
    // Seconds and nanoseconds are combined into one signed count since the epoch, which fits in 64
    // bits until the year 2262.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

MessageFolderIdentity::File MessageFolderIdentity::of(const struct stat& info) {
    // No type or time check happens here; `proven` and `matches` make those.
    return File{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_ctim),
                nanoseconds(info.st_mtim)};
}

std::optional<MessageFolderIdentity>
MessageFolderIdentity::proven(const struct stat& folder, const struct stat& metadata,
                              std::chrono::system_clock::time_point readSince) {
    if (!S_ISDIR(folder.st_mode) || !S_ISREG(metadata.st_mode))
        return std::nullopt;
    // Example: if reading began at T, the bound is T-1s. A file whose times read T-0.5s then
    // disproves the identity.
    const std::int64_t changedBefore =
        std::chrono::duration_cast<std::chrono::nanoseconds>((readSince - clockSlack).time_since_epoch())
            .count();
    MessageFolderIdentity identity{of(folder), of(metadata)};
    // Either time at or after the bound rejects the identity, for the folder as well as for
    // metadata.json.
    for (const File& file : {identity.folder, identity.metadata})
        if (file.changedNs >= changedBefore || file.modifiedNs >= changedBefore)
            return std::nullopt;
    return identity;
}

bool MessageFolderIdentity::matches(int parentFD, const char* name, const char* path) const {
    // With no parent descriptor, `path` is used: absolute, or relative to the working directory.
    const int base = parentFD >= 0 ? parentFD : AT_FDCWD;
    const char* folderPath = parentFD >= 0 ? name : path;
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW means a link put where the folder was is judged as itself: not a
    // directory, with its own inode.
    if (::fstatat(base, folderPath, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        of(info) != folder)
        return false;
    // On the stack: a check of a whole store makes one of these per message.
    char metadataPath[PATH_MAX];
    const int length = std::snprintf(metadataPath, sizeof metadataPath, "%s/%.*s", folderPath,
                                     static_cast<int>(StoreLayout::metadataFileName.size()),
                                     StoreLayout::metadataFileName.data());
    // `snprintf` returns the length it would have written, so a truncated path is caught here and
    // gives false, rather than a status of some other file.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof metadataPath)
        return false;
    return ::fstatat(base, metadataPath, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           of(info) == metadata;
}

} // namespace postlark

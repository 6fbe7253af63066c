// StoreFileSystem.hpp - the store's file primitives: whole-file reads, safe moves, directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace postlark {

/// File primitives of the message store (atomic writes are `AtomicFile`'s). Stateless and thread-safe.
/// Failures throw std::filesystem::filesystem_error carrying
/// the system's error code and the path concerned.
struct StoreFileSystem {
    /// The kernel's `openat2` of `path` beneath the open directory `directoryFD` with the resolve
    /// flags `resolve` (glibc has no wrapper); -1 with errno set on failure, EINTR retried.
    static int openat2(int directoryFD, const char* path, std::uint64_t flags, std::uint64_t resolve);
    /// Whether a failed `openat2` means the kernel does not offer it (ENOSYS, or EPERM under a
    /// seccomp filter), not that the path was refused.
    static bool kernelRefusesOpenat2(int error);

    /// The store's rule for its own files: opens `relativePath` ("/"-separated components, none
    /// empty, "." or "..") beneath the open directory `directoryFD` without following a symbolic
    /// link on the way or at its end, so a link placed in the store never leads a read, write or
    /// size look-up elsewhere. `openat2` with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS; where the
    /// kernel refuses it, one component at a time with O_NOFOLLOW. O_CLOEXEC is added to `flags`.
    /// A descriptor, or -1 with errno set: ELOOP where a link was met. `kernel` false takes the
    /// fallback alone (for tests).
    static int openBeneath(int directoryFD, std::string_view relativePath, int flags, unsigned mode = 0,
                           bool kernel = true);

    /// The whole content of a regular file; a symbolic link at `path` itself is not followed
    /// (ELOOP).
    static std::string readFile(const std::filesystem::path& path);
    /// The whole content of the regular file `name` in the open directory `directoryFD`, not
    /// following a symbolic link at `name` (ELOOP); `path` names it in errors.
    static std::string readFileAt(int directoryFD, const char* name, const std::filesystem::path& path);
    /// The same into `content`, whose room is reused: a reader of many files allocates once.
    static void readFileAt(int directoryFD, const char* name, const std::filesystem::path& path,
                           std::string& content);

    /// The whole content of the open file `fd` from its start (a pipe: what is left) into
    /// `content` (room reused), `expectedSize` being its size when it was opened; `path` names it
    /// in errors.
    static void readOpenFile(int fd, std::size_t expectedSize, const std::filesystem::path& path,
                             std::string& content);

    /// Renames the directory `from` to `to` in one step, failing (EEXIST) when anything exists at
    /// `to`: a plain rename would silently replace an empty directory there.
    static void moveDirectory(const std::filesystem::path& from, const std::filesystem::path& to);

    /// Removes `directory` and everything below it, its entries on several threads at once: where
    /// each unlink waits for the device (a file system that discards freed blocks at once), a
    /// folder of thousands of messages would otherwise take minutes. Nothing when the path does not
    /// exist; a symbolic link is removed, never followed. Throws the first failure once every entry
    /// has been tried.
    static void removeTree(const std::filesystem::path& directory);
    /// Creates `directory` with its missing parents unless it is a folder already; throws
    /// `filesystem_error` (ENOTDIR) when something else is at its path.
    static void ensureDirectory(const std::filesystem::path& directory);

    /// Creates `directory`, expected not to exist yet, in one step when its parent exists; otherwise
    /// (a missing parent, something already at its path) as `ensureDirectory`, except that a
    /// symbolic link at its path is refused (ELOOP), never taken for the folder it leads to.
    static void createDirectory(const std::filesystem::path& directory);

    /// The longest file name (in bytes) the file system holding `directory` accepts; 255 when unknown.
    static std::size_t maxFileNameBytes(const std::filesystem::path& directory);

    /// The longest prefix of `name` of at most `maxBytes` bytes that does not split a UTF-8 sequence.
    static std::string_view truncatedName(std::string_view name, std::size_t maxBytes);
};

} // namespace postlark

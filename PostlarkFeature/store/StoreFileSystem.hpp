// StoreFileSystem.hpp - the store's file primitives: whole-file reads, safe moves, directories.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace postlark {

/// File primitives of the message store (atomic writes are `AtomicFile`'s). Stateless and thread-safe.
/// Failures throw std::filesystem::filesystem_error carrying
/// the system's error code and the path concerned.
struct StoreFileSystem {
    /// The whole content of a regular file.
    static std::string readFile(const std::filesystem::path& path);
    /// The whole content of the regular file `name` in the open directory `directoryFD`; `path`
    /// names it in errors.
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
    /// (a missing parent, something already at its path) as `ensureDirectory`.
    static void createDirectory(const std::filesystem::path& directory);

    /// The longest file name (in bytes) the file system holding `directory` accepts; 255 when unknown.
    static std::size_t maxFileNameBytes(const std::filesystem::path& directory);

    /// The longest prefix of `name` of at most `maxBytes` bytes that does not split a UTF-8 sequence.
    static std::string_view truncatedName(std::string_view name, std::size_t maxBytes);
};

} // namespace postlark

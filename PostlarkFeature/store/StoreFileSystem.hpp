// StoreFileSystem.hpp - the store's file primitives: atomic writes, whole-file reads, safe moves.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace postlark {

/// File primitives of the message store. Failures throw std::filesystem::filesystem_error carrying
/// the system's error code and the path concerned.
struct StoreFileSystem {
    /// Writes `bytes` to a temporary file beside `target` and renames it over `target`, so a reader
    /// sees either the old or the new complete file. The temporary name does not depend on the
    /// target's name, so any target name the file system accepts can be written.
    static void writeAtomically(const std::filesystem::path& target, std::string_view bytes);

    /// The whole content of a regular file.
    static std::string readFile(const std::filesystem::path& path);

    /// Renames the directory `from` to `to` in one step, failing (EEXIST) when anything exists at
    /// `to`: a plain rename would silently replace an empty directory there.
    static void moveDirectory(const std::filesystem::path& from, const std::filesystem::path& to);

    /// Creates `directory` with its missing parents unless something exists at its path.
    static void ensureDirectory(const std::filesystem::path& directory);

    /// The longest file name (in bytes) the file system holding `directory` accepts; 255 when unknown.
    static std::size_t maxFileNameBytes(const std::filesystem::path& directory);

    /// The longest prefix of `name` of at most `maxBytes` bytes that does not split a UTF-8 sequence.
    static std::string_view truncatedName(std::string_view name, std::size_t maxBytes);
};

} // namespace postlark

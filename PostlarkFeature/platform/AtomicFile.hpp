// AtomicFile.hpp - replacing a file's content in one step.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace postlark {

/// Writes whole files atomically: the bytes go to a temporary file beside the target, which then
/// replaces the target by `rename`, so a reader sees either the old or the new complete file. The
/// temporary name (".tmp-" and 16 hexadecimal digits) does not depend on the target's name, so any
/// name the file system accepts can be written, and leftovers of an interrupted write can be told
/// by their prefix. Stateless and thread-safe. Failures throw `std::filesystem::filesystem_error`
/// with the system's error code; the temporary file is removed on every failure.
struct AtomicFile {
    struct Options {
        /// Flush the file to the device before the rename and the folder after it, so the new
        /// content survives a power loss, not only a crash of the process.
        bool fsync = false;
        /// Permission bits of the new file, applied whatever the process's umask is when not 0644.
        mode_t mode = 0644;
    };

    /// The name prefix of the temporary files.
    static constexpr std::string_view temporaryPrefix = ".tmp-";

    static void write(const std::filesystem::path& target, std::string_view bytes, Options options);
    static void write(const std::filesystem::path& target, std::string_view bytes) {
        write(target, bytes, Options{});
    }

    /// Creates `target`, which must not exist, and writes `bytes` into it in place: no temporary
    /// file, no rename. Only for a folder no reader looks into until it is complete itself (a
    /// staging folder that is moved into place in one step). Throws EEXIST when `target` exists;
    /// a failed write removes the partial file.
    static void writeNew(const std::filesystem::path& target, std::string_view bytes, Options options);
    static void writeNew(const std::filesystem::path& target, std::string_view bytes) {
        writeNew(target, bytes, Options{});
    }

    /// Whether `name` (a file name, no folder) is one of the temporary files this writer makes.
    static bool isTemporaryName(std::string_view name);
};

} // namespace postlark

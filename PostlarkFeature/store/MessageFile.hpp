// MessageFile.hpp - opening a stored file of one message without leaving its directory.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/RawHeaders.hpp"
#include "platform/FileDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace postlark {

/// One regular file of a message (its raw.eml or an attachment) opened for reading. Records carry
/// paths relative to the store root, and a copied-in or hand-edited metadata.json may name any
/// path; so a file is opened only when it lies below the message's own directory (the parent of
/// `rawDataRelativePath`, which must have the store's shape folder/ID/file), both as written and on
/// disk. On disk this is the kernel's `openat2` with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS,
/// first for the message directory beneath the root, then for the file beneath that directory;
/// where the kernel refuses `openat2` (ENOSYS, or EPERM under a seccomp filter) the real paths are
/// compared by whole components instead. The file is opened non-blocking and must be a regular
/// file, so a FIFO or a device cannot hang a reader.
///
/// Owns its descriptor (move-only). Errors: a path that leaves the message directory or a file that
/// is not regular throws `Refused`, with the reason; a file that does not exist or cannot be read
/// throws `std::filesystem::filesystem_error` with the system's code (ENOENT when the message's
/// files are gone, for example because it was deleted meanwhile). Any thread; no shared state.
class MessageFile {
public:
    struct Refused : std::runtime_error {
        /// The path as written leaves the message directory; on disk a symbolic link leads out of
        /// it (or out of the store); or the file is not a regular file.
        enum class Reason { pathOutside, link, notRegularFile };

        explicit Refused(const std::string& what, Reason why = Reason::pathOutside)
            : std::runtime_error(what), reason(why) {}

        /// Why, as a clause for an answer to a client ("it is a symbolic link, ...").
        std::string_view explanation() const;

        Reason reason;
    };

    /// How the containment is checked; `automatic` tries the kernel first. The others are for tests.
    enum class Resolution { automatic, kernelOnly, pathsOnly };

    static MessageFile open(const std::filesystem::path& root, const EmailMessage& message,
                            std::string_view relativePath, Resolution resolution = Resolution::automatic);

    /// The store root opened once for many opens below it (a search reads thousands of files): each
    /// then costs one `openat2` beneath it that refuses every symbolic link, and only a path that
    /// holds a link (or a kernel without `openat2`) takes the two-step form above. Owns its
    /// descriptor; opens from any number of threads at once. A root that cannot be opened leaves
    /// every open to the form above, which reports the error.
    class Root {
    public:
        explicit Root(std::filesystem::path path);
        Root(const Root&) = delete;
        Root& operator=(const Root&) = delete;
        const std::filesystem::path& path() const { return path_; }

    private:
        friend class MessageFile;
        std::filesystem::path path_;
        FileDescriptor fd_;
    };

    /// `open` below an opened root, with the same containment, results and errors.
    static MessageFile open(const Root& root, const EmailMessage& message, std::string_view relativePath);

    /// Whether `relativePath` may name a file of the message whose raw path is `rawDataRelativePath`
    /// as written: relative, no empty, "." or ".." component, below the message directory.
    static bool isContainedPath(std::string_view rawDataRelativePath, std::string_view relativePath);

    MessageFile(MessageFile&& other) noexcept;
    MessageFile& operator=(MessageFile&& other) noexcept;
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;
    ~MessageFile();

    /// Where the opened file really lies (links resolved), for handing it to the desktop; throws the
    /// system's error when the kernel cannot tell.
    std::filesystem::path resolvedPath() const;
    /// The file's size in bytes when it was opened.
    std::int64_t size() const { return size_; }
    /// Up to `maxBytes` bytes from the start of the file (all of it by default).
    std::string read(std::size_t maxBytes = std::numeric_limits<std::size_t>::max()) const;
    /// The whole file into `content`, whose room is reused: a reader of many files allocates once.
    void readAll(std::string& content) const;
    /// The header block at the start of a freshly opened raw source, read in chunks up to its
    /// end (`RawHeaderReader`), so a large message costs no more than its headers.
    RawHeaders readHeaderBlock() const;

private:
    /// The opened descriptor checked to be a regular file, with its size.
    static MessageFile fromOpened(int fd, const std::filesystem::path& root, std::string_view relativePath);

    MessageFile(int fd, std::int64_t size, std::filesystem::path path)
        : fd_(fd), size_(size), path_(std::move(path)) {}

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::filesystem::path path_;
};

} // namespace postlark

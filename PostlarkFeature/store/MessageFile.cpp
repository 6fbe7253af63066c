// MessageFile.cpp - opening a stored file of one message without leaving its directory.
#include "store/MessageFile.hpp"

#include "platform/FileDescriptor.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreLayout.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

// Every open failure other than a containment refusal ends here, so callers get one
// `filesystem_error` that carries the path that was tried and the errno value (ENOENT when the
// message was deleted meanwhile).
[[noreturn]] void fail(const fs::path& path, int error) {
    throw fs::filesystem_error("cannot open message file", path,
                               std::error_code(error, std::generic_category()));
}

/// openat2 beneath `directory`; -1 with errno set on failure.
int openBeneath(int directory, const std::string& path, std::uint64_t flags,
                std::uint64_t resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) {
    // The default resolve flags keep resolution beneath `directory` and refuse magic links;
    // ordinary symbolic links are still followed while they stay beneath.
    return StoreFileSystem::openat2(directory, path.c_str(), flags, resolve);
}

bool kernelRefusesOpenat2(int error) {
    return StoreFileSystem::kernelRefusesOpenat2(error);
}

// O_NONBLOCK lets a FIFO be opened without waiting for a writer, so `fromOpened` can reject it as
// not regular; O_NOCTTY keeps a terminal device from becoming the controlling terminal.
constexpr std::uint64_t fileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

/// The kernel's form: nothing, with errno, when openat2 itself is unavailable.
std::optional<int> openWithKernel(const fs::path& root, const std::string& directory,
                                  const std::string& rest) {
    // The root is opened by plain path, so links within the root's own path are followed;
    // containment starts below it.
    FileDescriptor rootFD(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFD.get() < 0)
        fail(root, errno);
    // First step: the message directory is resolved beneath the root, so a link in it that points
    // out of the store fails with EXDEV or ELOOP.
    FileDescriptor directoryFD(openBeneath(rootFD.get(), directory, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directoryFD.get() < 0) {
        // Returning nothing, rather than throwing, lets `open` fall back to comparing real paths.
        if (kernelRefusesOpenat2(errno))
            return std::nullopt;
        if (errno == EXDEV || errno == ELOOP)
            throw MessageFile::Refused("message directory leaves the store",
                                       MessageFile::Refused::Reason::link);
        fail(root / directory, errno);
    }
    // Second step: the file is resolved beneath the message directory. A link that leads to
    // another message's folder is refused even though it stays inside the store.
    int fd = openBeneath(directoryFD.get(), rest, fileFlags);
    if (fd < 0) {
        if (kernelRefusesOpenat2(errno))
            return std::nullopt;
        if (errno == EXDEV || errno == ELOOP)
            throw MessageFile::Refused("file leaves its message directory",
                                       MessageFile::Refused::Reason::link);
        fail(root / directory / rest, errno);
    }
    return fd;
}

/// The real path of `path`; throws the system's error.
std::string realPath(const fs::path& path) {
    // `realpath` resolves every link, "." and "..", so the comparisons below work on canonical
    // strings.
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        fail(path, errno);
    return buffer;
}

// Compares whole components. "/store/a" is below "/store", but "/storex/a" is not, because the
// character after the prefix must be '/'. An equal path is not below. For the root "/", any
// absolute path longer than "/" counts.
bool isBelow(const std::string& path, const std::string& directory) {
    if (directory == "/")
        return path.size() > 1 && path.starts_with('/');
    return path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/';
}

/// The fallback: real paths compared by whole components, then the resolved file opened without
/// following a final link. A change on disk between the check and the open is not caught.
int openWithPaths(const fs::path& root, const std::string& directory, const std::string& rest) {
    const std::string realRoot = realPath(root);
    const std::string realDirectory = realPath(root / directory);
    if (!isBelow(realDirectory, realRoot))
        throw MessageFile::Refused("message directory leaves the store", MessageFile::Refused::Reason::link);
    const std::string realFile = realPath(root / directory / rest);
    if (!isBelow(realFile, realDirectory))
        throw MessageFile::Refused("file leaves its message directory", MessageFile::Refused::Reason::link);
    // `realFile` has no links left in it, so O_NOFOLLOW makes the open fail if a link was put in
    // its place after the check.
    int fd = ::open(realFile.c_str(), static_cast<int>(fileFlags) | O_NOFOLLOW);
    if (fd < 0)
        fail(realFile, errno);
    return fd;
}

} // namespace

std::string_view MessageFile::Refused::explanation() const {
    // Reason::pathOutside breaks out to the return after the switch, which also covers any value
    // outside the enum.
    switch (reason) {
    case Reason::pathOutside:
        break;
    case Reason::link:
        return "it is a symbolic link, which the store does not follow";
    case Reason::notRegularFile:
        return "it is not a regular file";
    }
    return "its path leaves its message folder";
}

// Example: raw path "Inbox/42/raw.eml" gives directory "Inbox/42". "Inbox/42/att/a.pdf" passes.
// "Inbox/42/" fails the size check, "Inbox/420/x" fails the '/' check, and "Inbox/42/../x" fails
// at its ".." component.
bool MessageFile::isContainedPath(std::string_view rawDataRelativePath, std::string_view relativePath) {
    auto directory = StoreLayout::messageDirectoryRelative(rawDataRelativePath);
    if (!directory || !relativePath.starts_with(*directory) || relativePath.size() <= directory->size() + 1 ||
        relativePath[directory->size()] != '/')
        return false;
    std::string_view rest = relativePath.substr(directory->size() + 1);
    std::size_t start = 0;
    // `<=` makes a trailing '/' produce a final empty component, which is checked like "a//b".
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        if (!StoreLayout::isSingleComponent(rest.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

MessageFile MessageFile::open(const fs::path& root, const EmailMessage& message,
                              std::string_view relativePath, Resolution resolution) {
    // The check on the path as written comes before any disk access, and it throws `Refused` with
    // Reason::pathOutside.
    if (!isContainedPath(message.rawDataRelativePath, relativePath))
        throw Refused("path is not below its message directory");
    // `isContainedPath` returned true only when the directory could be derived, so the optional
    // holds a value here.
    const std::string directory = *StoreLayout::messageDirectoryRelative(message.rawDataRelativePath);
    const std::string rest(relativePath.substr(directory.size() + 1));

    std::optional<int> opened;
    // `pathsOnly` skips the kernel form. With `kernelOnly`, a refused `openat2` is reported as
    // ENOSYS instead of falling back, so a test can tell which form ran.
    if (resolution != Resolution::pathsOnly)
        opened = openWithKernel(root, directory, rest);
    if (!opened) {
        if (resolution == Resolution::kernelOnly)
            fail(root / relativePath, ENOSYS);
        opened = openWithPaths(root, directory, rest);
    }
    return fromOpened(*opened, root, relativePath);
}

MessageFile MessageFile::fromOpened(int fd, const fs::path& root, std::string_view relativePath) {
    // The wrapper closes the descriptor when `fstat` fails or the file is refused; `release` hands
    // it to the new object only on success.
    FileDescriptor file(fd);
    struct stat info {};
    // `fstat` on the descriptor checks the file that was actually opened, not whatever the path
    // names now.
    if (::fstat(file.get(), &info) != 0)
        fail(root / relativePath, errno);
    if (!S_ISREG(info.st_mode))
        throw Refused("not a regular file", Refused::Reason::notRegularFile);
    return MessageFile(file.release(), static_cast<std::int64_t>(info.st_size), root / relativePath);
}

// A root that fails to open leaves `fd_` negative without throwing; each open below it then takes
// the path form, which reports the error.
MessageFile::Root::Root(fs::path path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

MessageFile MessageFile::open(const Root& root, const EmailMessage& message, std::string_view relativePath) {
    // One `openat2` resolves the whole checked path. With RESOLVE_NO_SYMLINKS, any link on the way
    // makes it fail instead of being followed.
    if (root.fd_.get() >= 0 && isContainedPath(message.rawDataRelativePath, relativePath)) {
        // The path was checked to be folder/ID/... without "." or ".." components, so with no link
        // on the way the file lies in the message directory, on disk as written.
        const int fd = openBeneath(root.fd_.get(), std::string(relativePath), fileFlags,
                                   RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS);
        if (fd >= 0)
            return fromOpened(fd, root.path_, relativePath);
        const int error = errno;
        // ELOOP (a link on the way), EXDEV and a kernel refusal drop to the two-step form, which
        // accepts links that stay inside. Other errors, such as ENOENT, are reported at once.
        if (error != ELOOP && error != EXDEV && !kernelRefusesOpenat2(error))
            fail(root.path_ / relativePath, error);
    }
    return open(root.path_, message, relativePath);
}

MessageFile::MessageFile(MessageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

MessageFile& MessageFile::operator=(MessageFile&& other) noexcept {
    // Without this guard, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
    }
    return *this;
}

MessageFile::~MessageFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

fs::path MessageFile::resolvedPath() const {
    // The descriptor's own link names the file that was opened, not whatever the path names now.
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd_));
}

RawHeaders MessageFile::readHeaderBlock() const {
    return RawHeaderReader::read(fd_, path_.string());
}

void MessageFile::readAll(std::string& content) const {
    StoreFileSystem::readOpenFile(fd_, static_cast<std::size_t>(size_), path_, content);
}

std::string MessageFile::read(std::size_t maxBytes) const {
    std::string content;
    // Example with a 100-byte file and no limit: the first `pread` fills 100 bytes, and a probe at
    // offset 100 returns 0. If the file grew by 30 bytes, the probe returns 30, the buffer grows
    // to 65636, and the next read returns 0. The result is then trimmed to 130.
    const auto expected = static_cast<std::size_t>(size_);
    content.resize(std::min(expected, maxBytes));
    std::size_t filled = 0;
    for (;;) {
        // The file may have grown since it was opened; read on in steps up to the limit. Once the
        // expected bytes are in, a small read first tells, so a file that has not grown (the usual
        // case) costs no larger block.
        char probe[512];
        const bool probing = filled == content.size();
        // With maxBytes 50 on a 100-byte file, the buffer is 50 bytes; once it is full, this stops
        // the loop before any probe.
        if (probing && content.size() >= maxBytes)
            break;
        char* target = probing ? probe : content.data() + filled;
        const std::size_t room =
            probing ? std::min(sizeof probe, maxBytes - filled) : content.size() - filled;
        // `pread` reads at explicit offsets and leaves the descriptor's file position alone, so
        // reads of the same file do not disturb each other.
        ssize_t count = ::pread(fd_, target, room, static_cast<off_t>(filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(path_, errno);
        }
        // End of file. A file that shrank since it was opened ends short, and the resize below
        // trims the unread tail.
        if (count == 0)
            break;
        if (probing) {
            // The buffer grows by at most 64 KiB per probe and never beyond `maxBytes`.
            content.resize(std::min(maxBytes, content.size() + 65536));
            std::memcpy(content.data() + filled, probe, static_cast<std::size_t>(count));
        }
        filled += static_cast<std::size_t>(count);
    }
    content.resize(filled);
    return content;
}

} // namespace postlark

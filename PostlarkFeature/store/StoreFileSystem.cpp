// StoreFileSystem.cpp - POSIX implementations of the store's file primitives.
#include "store/StoreFileSystem.hpp"

#include "platform/FileDescriptor.hpp"
#include "store/ParallelWork.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

[[noreturn]] void fail(const char* what, const fs::path& path1, const fs::path& path2, int error) {
    throw fs::filesystem_error(what, path1, path2, std::error_code(error, std::generic_category()));
}

/// The fallback of `openBeneath`: each directory on the way opened with O_NOFOLLOW from the one
/// before it, so no link is followed, and the last component opened with O_NOFOLLOW too.
int openByComponents(int directoryFD, std::string_view relativePath, int flags, unsigned mode) {
    int at = directoryFD;
    auto step = [&](int next) {
        if (at != directoryFD)
            ::close(at);
        at = next;
    };
    for (;;) {
        const std::size_t slash = relativePath.find('/');
        const std::string component(relativePath.substr(0, slash));
        int next = -1;
        if (component.empty() || component == "." || component == "..") {
            errno = EXDEV;
        } else {
            const bool last = slash == std::string_view::npos;
            next = ::openat(at, component.c_str(),
                            last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                            last ? mode : 0);
            // O_PATH with O_NOFOLLOW reaches a link itself: no directory, or a descriptor of the link.
            struct stat info {};
            if (next < 0 && errno == ENOTDIR &&
                ::fstatat(at, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                errno = ELOOP;
            if (next >= 0 && (flags & O_PATH) != 0 && ::fstat(next, &info) == 0 && S_ISLNK(info.st_mode)) {
                ::close(next);
                next = -1;
                errno = ELOOP;
            }
        }
        const int error = errno;
        step(next);
        errno = error;
        if (next < 0 || slash == std::string_view::npos)
            return next;
        relativePath.remove_prefix(slash + 1);
    }
}

} // namespace

int StoreFileSystem::openat2(int directoryFD, const char* path, std::uint64_t flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = flags;
    how.resolve = resolve;
    for (;;) {
        long fd = ::syscall(SYS_openat2, directoryFD, path, &how, sizeof how);
        if (fd >= 0 || errno != EINTR)
            return static_cast<int>(fd);
    }
}

bool StoreFileSystem::kernelRefusesOpenat2(int error) {
    return error == ENOSYS || error == EPERM;
}

int StoreFileSystem::openBeneath(int directoryFD, std::string_view relativePath, int flags, unsigned mode,
                                 bool kernel) {
    if (!kernel)
        return openByComponents(directoryFD, relativePath, flags, mode);
    const std::string path(relativePath);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 rejects a mode without O_CREAT or O_TMPFILE.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, directoryFD, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == EINTR)
            continue;
        if (!kernelRefusesOpenat2(errno))
            return -1;
        return openByComponents(directoryFD, relativePath, flags, mode);
    }
}

std::string StoreFileSystem::readFile(const fs::path& path) {
    return readFileAt(AT_FDCWD, path.c_str(), path);
}

std::string StoreFileSystem::readFileAt(int directoryFD, const char* name, const fs::path& path) {
    std::string content;
    readFileAt(directoryFD, name, path, content);
    return content;
}

void StoreFileSystem::readFileAt(int directoryFD, const char* name, const fs::path& path,
                                 std::string& content) {
    int fd = ::openat(directoryFD, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(errno == ELOOP ? "cannot open file: it is a symbolic link" : "cannot open file", path, errno);
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail("cannot read file", path, errno);
    if (S_ISDIR(info.st_mode))
        fail("cannot read file", path, EISDIR);

    readOpenFile(file.get(), static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), path, content);
}

void StoreFileSystem::readOpenFile(int fd, std::size_t expectedSize, const fs::path& path,
                                   std::string& content) {
    // Read straight into the string, with a byte to spare: the read that fills it tells whether the
    // file has grown since the stat, and only then is more room made. A read that stops exactly at
    // the size of the stat is the end, so a file that has not grown costs one read.
    content.resize(expectedSize + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(2 * content.size());
        const std::size_t asked = content.size() - filled;
        // Read at an offset, so that an earlier read of the descriptor does not matter; a pipe or
        // terminal has no offset and is read as it comes.
        ssize_t count = ::pread(fd, content.data() + filled, asked, static_cast<off_t>(filled));
        if (count < 0 && errno == ESPIPE)
            count = ::read(fd, content.data() + filled, asked);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read file", path, errno);
        }
        filled += static_cast<std::size_t>(count);
        if (count == 0 || (static_cast<std::size_t>(count) < asked && filled == expectedSize))
            break;
    }
    content.resize(filled);
}

void StoreFileSystem::moveDirectory(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // File systems without RENAME_NOREPLACE answer EINVAL: check, then rename. The check and the
    // rename are not one step, which only matters when another process races us in the store.
    if (error != EINVAL && error != ENOSYS)
        fail("cannot move directory", from, to, error);
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        fail("cannot move directory", from, to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("cannot move directory", from, to, errno);
}

void StoreFileSystem::removeTree(const fs::path& directory) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(directory, error);
    if (!fs::exists(status))
        return;
    if (fs::is_directory(status)) {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory))
            entries.push_back(entry.path());
        std::exception_ptr failure;
        std::once_flag failed;
        auto remove = [&](std::size_t i) {
            try {
                fs::remove_all(entries[i]);
            } catch (...) {
                std::call_once(failed, [&] { failure = std::current_exception(); });
            }
        };
        ParallelWork::forEach(entries.size(), remove, 16, ParallelWork::Load::io);
        if (failure)
            std::rethrow_exception(failure);
    }
    fs::remove_all(directory);
}

void StoreFileSystem::ensureDirectory(const fs::path& directory) {
    std::error_code error;
    const fs::file_status status = fs::status(directory, error);
    if (fs::is_directory(status))
        return;
    // A file in the folder's place would let every later write fail one by one: refuse it here.
    if (fs::exists(status))
        throw fs::filesystem_error("Not a folder", directory,
                                   std::make_error_code(std::errc::not_a_directory));
    fs::create_directories(directory);
}

void StoreFileSystem::createDirectory(const fs::path& directory) {
    if (::mkdir(directory.c_str(), 0777) == 0)
        return;
    struct stat info {};
    if (errno == EEXIST && ::lstat(directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        fail("Not a folder but a symbolic link", directory, ELOOP);
    ensureDirectory(directory);
}

std::size_t StoreFileSystem::maxFileNameBytes(const fs::path& directory) {
    errno = 0;
    long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        return 255;
    return static_cast<std::size_t>(limit);
}

std::string_view StoreFileSystem::truncatedName(std::string_view name, std::size_t maxBytes) {
    if (name.size() <= maxBytes)
        return name;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace postlark

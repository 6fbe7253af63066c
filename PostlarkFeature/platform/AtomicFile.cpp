// AtomicFile.cpp - replacing a file's content in one step.
#include "platform/AtomicFile.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t randomDigits = 16;

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::string temporaryName() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::uint64_t value = generator();
    std::string name(AtomicFile::temporaryPrefix);
    for (std::size_t i = 0; i < randomDigits; ++i) {
        name.push_back(digits[value & 0xF]);
        value >>= 4;
    }
    return name;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        ssize_t written = ::write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
    }
    return true;
}

/// Flushes the folder entry of a renamed file; a folder that cannot be opened or flushed (some file
/// systems refuse) leaves the file written, as without the option.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool AtomicFile::isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || name.size() != temporaryPrefix.size() + randomDigits)
        return false;
    for (char c : name.substr(temporaryPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

namespace {

/// Creates `path` (it must not exist) and writes `bytes` to it with `options`; on failure removes
/// it and throws, `createFailure` when it cannot be created, with `target` as the path concerned
/// once it is. False, with nothing created, when `path` exists already.
bool createAndWrite(const fs::path& path, const fs::path& target, std::string_view bytes,
                    AtomicFile::Options options, const char* createFailure) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(createFailure, path, errno);
    }
    auto discard = [&](const char* what, int error) {
        ::unlink(path.c_str());
        fail(what, target, error);
    };
    // open() applies the umask; a mode asked for explicitly (0600 for secrets) is set as given.
    if (options.mode != 0644 && ::fchmod(fd, options.mode) != 0) {
        int error = errno;
        ::close(fd);
        discard("cannot set file mode", error);
    }
    if (!writeAll(fd, bytes) || (options.fsync && ::fsync(fd) != 0)) {
        int error = errno;
        ::close(fd);
        discard("cannot write file", error);
    }
    // close() can report a delayed write error.
    if (::close(fd) != 0)
        discard("cannot write file", errno);
    return true;
}

} // namespace

void AtomicFile::write(const fs::path& target, std::string_view bytes, Options options) {
    const fs::path folder = target.parent_path();
    fs::path temporary;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        temporary = folder / temporaryName();
        created = createAndWrite(temporary, target, bytes, options, "cannot create temporary file");
    }
    if (!created)
        fail("cannot create temporary file", temporary, EEXIST);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace file", target, error);
    }
    if (options.fsync)
        syncFolder(folder);
}

void AtomicFile::writeNew(const fs::path& target, std::string_view bytes, Options options) {
    if (!createAndWrite(target, target, bytes, options, "cannot create file"))
        fail("cannot create file", target, EEXIST);
    if (options.fsync)
        syncFolder(target.parent_path());
}

} // namespace postlark

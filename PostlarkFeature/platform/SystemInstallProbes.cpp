// SystemInstallProbes.cpp - the install-location probes of a Linux desktop.
#include "platform/SystemInstallProbes.hpp"

#include "platform/AppPaths.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

bool isSet(const char* variable) {
    return std::getenv(variable) != nullptr;
}

/// Removing an attribute that is not there, or from a file system without user attributes,
/// leaves the file unmarked: that is the goal, so it counts as done.
bool isAbsentAttributeError(int error) {
    return error == ENODATA || error == ENOTSUP;
}

} // namespace

const SystemInstallProbes& SystemInstallProbes::shared() {
    static const SystemInstallProbes probes;
    return probes;
}

fs::path SystemInstallProbes::programPath() const {
    // $APPIMAGE counts only when it is absolute and names an existing regular file; a relative,
    // stale or unreadable value falls through to /proc/self/exe.
    if (const char* image = std::getenv("APPIMAGE"); image != nullptr && image[0] == '/') {
        std::error_code error;
        if (fs::is_regular_file(image, error))
            return fs::path(image);
    }
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // A failed link read gives the empty path, which callers take as "program file not found".
    return error ? fs::path() : executable;
}

fs::path SystemInstallProbes::homeDirectory() const {
    return AppPaths::homeDirectory();
}

bool SystemInstallProbes::isOnReadOnlyVolume(const fs::path& path) const {
    struct statvfs volume {};
    // A failed statvfs returns false, so an unprobeable volume is treated as writable.
    if (::statvfs(path.c_str(), &volume) != 0)
        return false;
    return (volume.f_flag & ST_RDONLY) != 0;
}

bool SystemInstallProbes::hasDownloadMarker(const fs::path& path) const {
    const std::string name(originAttribute);
    // A null buffer of size 0 asks only for the value's length, so any non-negative answer (an
    // empty value too) means marked, and every failure means unmarked.
    return ::getxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

int SystemInstallProbes::clearDownloadMarker(const fs::path& path) const {
    int status = 0;
    for (std::string_view attribute : {originAttribute, referrerAttribute}) {
        const std::string name(attribute);
        // Both attributes are always attempted, and only the first real failure is kept; for
        // example, EPERM on the origin and then EACCES on the referrer returns EPERM.
        if (::removexattr(path.c_str(), name.c_str()) != 0 && !isAbsentAttributeError(errno) && status == 0)
            status = errno;
    }
    return status;
}

bool SystemInstallProbes::isWritableFolder(const fs::path& path) const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Creating a file needs search (X_OK) as well as write permission on the folder, so both are
    // checked.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool SystemInstallProbes::isSandboxed() const {
    // This is computed once on first call, thread-safely; later changes to the environment or to
    // /.flatpak-info are not seen.
    static const bool sandboxed = [] {
        std::error_code error;
        return isSet("FLATPAK_ID") || isSet("SNAP") || fs::exists("/.flatpak-info", error);
    }();
    return sandboxed;
}

} // namespace postlark

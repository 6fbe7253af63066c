// AppInstallLocation.hpp - where the running program lies, summed up as one status.
#pragma once

#include "platform/InstallProbes.hpp"

#include <filesystem>
#include <vector>

namespace postlark {

/// Decides whether the running program file sits where an installed copy belongs. On Linux the
/// "bundle" is the program file (an AppImage, or the executable itself) and the applications
/// folders are ~/Applications (the AppImage convention), /Applications, /opt and /usr, so a package
/// install is `installed`. All members are static; `status()` is computed once per process
/// (thread-safe) from the system's probes, the others take the probes so tests can supply theirs.
/// Nothing here throws: an unreadable path simply fails the tests it cannot pass.
class AppInstallLocation {
public:
    enum class Status {
        installed,
        /// Kept for the notice's texts; Linux runs nothing from a translocation path, so the
        /// detection never produces it.
        translocated,
        unmoved,
        diskImage,
    };

    AppInstallLocation() = delete;

    /// The running program's status, detected on first call and cached for the process.
    static Status status();

    static Status detectStatus(const InstallProbes& probes);

    /// The applications folders, unresolved, in the order they are tried.
    static std::vector<std::filesystem::path> applicationsFolders(const InstallProbes& probes);

    /// Whether `path`, with its symbolic links resolved, lies below one of the applications folders
    /// (also resolved): a plain prefix test with "/" appended, so "~/ApplicationsX" is outside.
    static bool isInsideApplicationsFolder(const std::filesystem::path& path, const InstallProbes& probes);

    /// `path` with its symbolic links resolved as far as it exists, made absolute and normal.
    static std::filesystem::path resolved(const std::filesystem::path& path);

    /// Whether resolved `path` lies below resolved `folder`.
    static bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder);
};

} // namespace postlark

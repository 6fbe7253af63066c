// InstallProbes.hpp - what the install-location check and the relocator ask of the system.
#pragma once

#include <filesystem>

namespace postlark {

/// The seam between the install-location code and the machine: where the running program file
/// lies, the home folder, and the volume and extended-attribute probes. `SystemInstallProbes` is
/// the real one; tests substitute their own so they never judge or move the test executable.
/// Implementations are stateless apart from caches and safe to call from any thread.
class InstallProbes {
public:
    virtual ~InstallProbes() = default;

    /// The program file the user started (the "bundle"); empty when it cannot be found.
    virtual std::filesystem::path programPath() const = 0;
    /// The user's home folder.
    virtual std::filesystem::path homeDirectory() const = 0;
    /// Whether the volume holding `path` is mounted read-only; a failed probe counts as writable.
    virtual bool isOnReadOnlyVolume(const std::filesystem::path& path) const = 0;
    /// Whether `path` carries the download marker that browsers, wget and curl set.
    virtual bool hasDownloadMarker(const std::filesystem::path& path) const = 0;
    /// Removes the download markers from `path`; 0 when none remains, else the errno.
    virtual int clearDownloadMarker(const std::filesystem::path& path) const = 0;
    /// Whether `path` is a folder this process may create files in.
    virtual bool isWritableFolder(const std::filesystem::path& path) const = 0;
    /// Whether the process runs in a Flatpak or Snap sandbox.
    virtual bool isSandboxed() const = 0;
};

} // namespace postlark

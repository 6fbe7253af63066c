// SystemInstallProbes.hpp - the install-location probes of a Linux desktop.
#pragma once

#include "platform/InstallProbes.hpp"

#include <string_view>

namespace postlark {

/// Answers `InstallProbes` from this process and its file systems:
/// - the program file is $APPIMAGE when it names a regular file (the AppImage runtime sets it, and
///   /proc/self/exe would name the mounted image's inner binary), else /proc/self/exe resolved;
/// - the home folder is `AppPaths::homeDirectory()`;
/// - a read-only volume is one statvfs reports with ST_RDONLY;
/// - the download marker is the freedesktop extended attribute "user.xdg.origin.url": present means
///   marked; absent (ENODATA), a file system without user attributes (ENOTSUP) or any failed read
///   means not;
/// - the sandbox is Flatpak (FLATPAK_ID or /.flatpak-info) or Snap (SNAP), decided once per process.
/// Stateless apart from that cached flag; thread-safe.
class SystemInstallProbes : public InstallProbes {
public:
    /// The attribute that marks a downloaded file, and its companion naming the referring page.
    static constexpr std::string_view originAttribute = "user.xdg.origin.url";
    static constexpr std::string_view referrerAttribute = "user.xdg.referrer.url";

    /// The process-wide instance.
    static const SystemInstallProbes& shared();

    std::filesystem::path programPath() const override;
    std::filesystem::path homeDirectory() const override;
    bool isOnReadOnlyVolume(const std::filesystem::path& path) const override;
    bool hasDownloadMarker(const std::filesystem::path& path) const override;
    int clearDownloadMarker(const std::filesystem::path& path) const override;
    bool isWritableFolder(const std::filesystem::path& path) const override;
    bool isSandboxed() const override;
};

} // namespace postlark

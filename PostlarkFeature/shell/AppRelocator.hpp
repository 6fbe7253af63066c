// AppRelocator.hpp - moves the running program file into ~/Applications and reopens it there.
#pragma once

#include "platform/InstallProbes.hpp"
#include "shell/ProgramLauncher.hpp"
#include "shell/RelaunchHost.hpp"
#include "shell/RelocationService.hpp"

#include <QProcessEnvironment>

#include <filesystem>
#include <optional>
#include <string_view>

namespace postlark {

/// Moves the program file into ~/Applications, the one destination on Linux (created when missing),
/// and reopens the program from there. A move copies the file on the shared task pool into a hidden
/// temporary file beside the target (the source's mode, flushed to disk); only a complete copy
/// replaces an older one (moved to the freedesktop Trash first) by rename, loses its download
/// marker, and sends the original to the Trash unless it sits on a read-only volume. A failed copy
/// leaves the older copy untouched and no temporary file behind. Every step is logged with the
/// prefix "AppRelocator: ".
///
/// Main thread only. `probes`, `launcher` and `host` must outlive the relocator, and the relocator
/// every move it started (the application object owns it for the process's life).
class AppRelocator final : public RelocationService {
public:
    /// How the texts name the destination folder.
    static constexpr std::string_view destinationDisplayName = "~/Applications";

    AppRelocator(const InstallProbes& probes, ProgramLauncher& launcher, RelaunchHost& host);

    bool canRelocate() override;
    std::optional<std::filesystem::path> destinationFolder() override;
    void relocate(QObject* context, std::function<void(const Result&)> done) override;
    /// Stops the listeners and waits, then starts `target` without this process's AppImage
    /// variables (the new process must find its own). Started: quit. Not started: the listeners
    /// that ran start again and the program keeps running.
    void relaunch(const std::filesystem::path& target) override;

    /// This process's environment minus APPIMAGE, APPDIR, ARGV0 and OWD.
    static QProcessEnvironment relaunchEnvironment();

private:
    const InstallProbes& probes_;
    ProgramLauncher& launcher_;
    RelaunchHost& host_;
};

} // namespace postlark

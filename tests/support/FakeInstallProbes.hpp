// FakeInstallProbes.hpp - install-location probes with a chosen program file, home and refusals.
#pragma once

#include "platform/SystemInstallProbes.hpp"

#include <filesystem>
#include <optional>
#include <set>

namespace postlark::testing {

/// The system's probes, except for what a test sets: the program file, the home folder, the
/// volume's read-only flag, the download marker (unset: the real attribute), folders to refuse as
/// unwritable (tests run as root, which ignores permission bits) and the sandbox flag.
class FakeInstallProbes : public SystemInstallProbes {
public:
    std::filesystem::path program;
    std::filesystem::path home;
    bool readOnlyVolume = false;
    std::optional<bool> marked;
    std::set<std::filesystem::path> unwritable;
    bool sandboxed = false;

    std::filesystem::path programPath() const override { return program; }
    std::filesystem::path homeDirectory() const override { return home; }
    bool isOnReadOnlyVolume(const std::filesystem::path&) const override { return readOnlyVolume; }
    bool hasDownloadMarker(const std::filesystem::path& path) const override {
        return marked ? *marked : SystemInstallProbes::hasDownloadMarker(path);
    }
    bool isWritableFolder(const std::filesystem::path& path) const override {
        return !unwritable.contains(path) && SystemInstallProbes::isWritableFolder(path);
    }
    bool isSandboxed() const override { return sandboxed; }
};

} // namespace postlark::testing

// AppInstallLocation.cpp - where the running program lies, summed up as one status.
#include "shell/AppInstallLocation.hpp"

#include "platform/SystemInstallProbes.hpp"

#include <string>
#include <system_error>

namespace postlark {

namespace fs = std::filesystem;

// The function-local static runs the detection once per process, and C++ makes that first
// initialisation thread-safe. Later calls return the cached value, so a move made after the first
// call is not reflected until the program restarts.
AppInstallLocation::Status AppInstallLocation::status() {
    static const Status cached = detectStatus(SystemInstallProbes::shared());
    return cached;
}

// The checks run in a fixed order of precedence: an applications folder wins over everything else,
// and a read-only volume wins over a download marker. For example, a marked file on a read-only
// volume outside those folders gives diskImage, and an unmarked writable one gives installed.
AppInstallLocation::Status AppInstallLocation::detectStatus(const InstallProbes& probes) {
    const fs::path program = probes.programPath();
    if (program.empty())
        return Status::installed; // nothing known about the location calls for a move
    // Both probes run whatever the outcome, as a fixed cost of the first show.
    const bool marked = probes.hasDownloadMarker(program);
    const bool readOnly = probes.isOnReadOnlyVolume(program);
    if (isInsideApplicationsFolder(program, probes))
        return Status::installed;
    if (readOnly)
        return Status::diskImage;
    if (marked)
        return Status::unmoved;
    return Status::installed;
}

std::vector<fs::path> AppInstallLocation::applicationsFolders(const InstallProbes& probes) {
    return {probes.homeDirectory() / "Applications", "/Applications", "/opt", "/usr"};
}

bool AppInstallLocation::isInsideApplicationsFolder(const fs::path& path, const InstallProbes& probes) {
    const fs::path program = resolved(path);
    for (const fs::path& folder : applicationsFolders(probes))
        if (isBelow(program, resolved(folder)))
            return true;
    return false;
}

// Each step falls back instead of failing. If absolute() fails, the path is used as given. If
// weakly_canonical() fails, the lexically normalised absolute path is returned.
fs::path AppInstallLocation::resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    fs::path result = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : result;
}

// For example, folder "/opt" becomes the prefix "/opt/". Then "/opt/app" is below it, while
// "/optx/app" and "/opt" itself are not.
bool AppInstallLocation::isBelow(const fs::path& path, const fs::path& folder) {
    std::string prefix = folder.string();
    if (!prefix.ends_with('/'))
        prefix.push_back('/');
    return path.string().starts_with(prefix);
}

} // namespace postlark

// InstalledApp.cpp - whether the program runs as the installed desktop application.
#include "desktop/InstalledApp.hpp"

#include "platform/AppPaths.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace postlark {

namespace {

// The error_code overload makes a missing or unreadable path count as "not a file" instead of
// throwing.
bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool hasDesktopEntry(const std::filesystem::path& dataFolder) {
    // The XDG rules ignore relative folders.
    if (!dataFolder.is_absolute())
        return false;
    // For "/usr/share" this checks "/usr/share/applications/" plus the identifier and ".desktop".
    return isFile(dataFolder / "applications" / (std::string(AppPaths::applicationIdentifier) + ".desktop"));
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace

bool InstalledApp::isInstalled(const Environment& environment) {
    // Without a display nothing counts as installed, whatever the files say.
    if (!environment.hasDisplay)
        return false;
    // `$APPIMAGE` counts only when it is set, non-empty and names an existing regular file.
    if (environment.appImage && !environment.appImage->empty() && isFile(*environment.appImage))
        return true;
    if (hasDesktopEntry(environment.dataHome))
        return true;
    std::string_view dirs = environment.dataDirs && !environment.dataDirs->empty()
                                ? std::string_view(*environment.dataDirs)
                                : std::string_view("/usr/local/share:/usr/share");
    // Splits on ':': for "/opt/share:/usr/share" it checks "/opt/share", then "/usr/share"; after
    // the last part `find` gives npos, so `dirs` empties and the loop ends. An empty part, as in
    // "a::b", is a relative path and is skipped.
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        if (hasDesktopEntry(std::filesystem::path(dirs.substr(0, colon))))
            return true;
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return false;
}

InstalledApp::Environment InstalledApp::current(bool hasDisplay) {
    // Reads the process environment now; `$XDG_DATA_HOME`'s default comes from
    // `AppPaths::dataHome`.
    return Environment{hasDisplay, variable("APPIMAGE"), AppPaths::dataHome(), variable("XDG_DATA_DIRS")};
}

} // namespace postlark

// InstalledApp.hpp - whether the program runs as the installed desktop application.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace postlark {

/// Decides whether the program runs as the installed desktop application, which alone asks the
/// desktop for notifications and the launcher badge: a display is present, and either the program
/// runs from an AppImage (`$APPIMAGE` names a file) or its desktop entry
/// "org.postlark.Postlark.desktop" lies in an XDG applications folder ($XDG_DATA_HOME/applications
/// or one under $XDG_DATA_DIRS). The application computes it once at start-up.
///
/// Pure apart from the file checks; any thread.
struct InstalledApp {
    /// What the decision reads, so tests can hand in their own.
    struct Environment {
        bool hasDisplay = false;
        /// $APPIMAGE.
        std::optional<std::string> appImage;
        /// The user's data folder ($XDG_DATA_HOME or its default).
        std::filesystem::path dataHome;
        /// $XDG_DATA_DIRS (absent or empty: "/usr/local/share:/usr/share").
        std::optional<std::string> dataDirs;
    };

    static bool isInstalled(const Environment& environment);
    /// The environment of this process, with the display presence the application found.
    static Environment current(bool hasDisplay);
};

} // namespace postlark

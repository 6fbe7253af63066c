// WindowedRun.hpp - runs Postlark with its main window when a display is available.
#pragma once

namespace postlark {

/// Until the application object takes over start-up, this decides between the window and the
/// headless service and runs the windowed program.
///
/// Threading: the main thread, before any other Qt object exists. Errors: a store that cannot be
/// created ends the run with status 1 after logging why.
struct WindowedRun {
    /// Whether a display is available (DISPLAY or WAYLAND_DISPLAY set and not empty) and Qt is not
    /// told to draw offscreen.
    static bool isWanted();
    /// Builds the application object, the backend, the view model and the main window, shows the
    /// window and runs the event loop until the last window closes; answers the exit status.
    static int run(int argc, char** argv);
};

} // namespace postlark

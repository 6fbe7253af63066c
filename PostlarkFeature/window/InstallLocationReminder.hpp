// InstallLocationReminder.hpp - what the main window needs of the install-location check.
#pragma once

#include <functional>

class QWidget;

namespace postlark {

/// The application shell's check of where the running program lies, and its notice offering to move
/// it. The main window asks on every show whether the program is installed and, unless the user
/// asked not to be reminded, opens the notice over itself.
///
/// Threading: main thread. Ownership: the shell owns the implementation and keeps it alive while
/// the window lives. Errors: none reach the window.
class InstallLocationReminder {
public:
    virtual ~InstallLocationReminder() = default;

    /// Whether the program runs from where an installed copy belongs; worked out once per process.
    virtual bool isInstalled() = 0;
    /// Opens the notice window-modal over `window` and returns at once. `onSuppress` runs when the
    /// user leaves it asking not to be reminded again; `onClosed` runs once when it has closed.
    virtual void showNotice(QWidget* window, std::function<void()> onSuppress,
                            std::function<void()> onClosed) = 0;
};

} // namespace postlark

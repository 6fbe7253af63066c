// Updater.hpp - the software-update service as the update controller drives it.
#pragma once

#include <functional>

namespace postlark {

/// Finds, shows and installs updates of the program by itself; the program only starts it, turns on
/// its periodic checks, asks for checks and follows whether a check can start now.
///
/// Threads: every operation is called on the main thread and returns at once. Can-check reports may
/// arrive on any thread. Errors: the updater reports a failed check in its own way; nothing throws.
class Updater {
public:
    /// Receives the can-check state: once at once, then at every change.
    using CanCheckObserver = std::function<void(bool canCheck)>;

    virtual ~Updater() = default;

    /// Starts the updater; only a configured build calls it.
    virtual void start() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    /// A check that shows something only when an update is found.
    virtual void checkForUpdatesInBackground() = 0;
    /// A check the user asked for, with the updater's own windows.
    virtual void checkForUpdates() = 0;
    /// Adds an observer that lives as long as the updater.
    virtual void observeCanCheckForUpdates(CanCheckObserver observer) = 0;
};

} // namespace postlark

// NoUpdater.hpp - the updater of a build that leaves updates to the package manager.
#pragma once

#include "platform/Updater.hpp"

namespace postlark {

/// The program is installed from a distribution package, so the package manager brings updates and
/// the program never updates itself: a check can never start, and every request does nothing.
///
/// Threading: main thread; observers are called at once on the caller's thread. Errors: none.
class NoUpdater final : public Updater {
public:
    void start() override {}
    void setAutomaticallyChecksForUpdates(bool) override {}
    void checkForUpdatesInBackground() override {}
    void checkForUpdates() override {}
    void observeCanCheckForUpdates(CanCheckObserver observer) override;
};

} // namespace postlark

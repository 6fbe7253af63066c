// NoUpdater.cpp - the updater of a build that leaves updates to the package manager.
#include "NoUpdater.hpp"

namespace postlark {

void NoUpdater::observeCanCheckForUpdates(CanCheckObserver observer) {
    observer(false);
}

} // namespace postlark

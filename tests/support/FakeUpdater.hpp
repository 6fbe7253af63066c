// FakeUpdater.hpp - an updater for tests: counts what it was asked and reports what the test says.
#pragma once

#include "platform/Updater.hpp"

#include <utility>
#include <vector>

namespace postlark::testing {

/// Counts starts and checks, remembers the automatic-checks setting and hands each observer the
/// current can-check value at once and every `report` after. Main thread only, except `report`,
/// which calls the observers on the calling thread (as an updater's own thread would).
class FakeUpdater final : public Updater {
public:
    void start() override { ++starts; }
    void setAutomaticallyChecksForUpdates(bool on) override { automaticChecks = on; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
    void checkForUpdates() override { ++checks; }
    void observeCanCheckForUpdates(CanCheckObserver observer) override {
        observer(canCheck);
        observers_.push_back(std::move(observer));
    }

    void report(bool value) {
        canCheck = value;
        for (const CanCheckObserver& observer : observers_)
            observer(value);
    }

    int starts = 0;
    bool automaticChecks = false;
    int backgroundChecks = 0;
    int checks = 0;
    bool canCheck = false;

private:
    std::vector<CanCheckObserver> observers_;
};

} // namespace postlark::testing

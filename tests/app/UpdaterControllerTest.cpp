// UpdaterControllerTest.cpp - the signing-key rule, the scheduled check and the can-check reports.
#include "app/UpdaterController.hpp"

#include "shell/UpdateCheckBridge.hpp"
#include "support/FakeUpdater.hpp"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace postlark {
namespace {

using testing::FakeUpdater;

// Pumps the event loop in slices of at most 5 ms until the deadline passes, so queued calls and
// timers due in that window get to run.
void processEventsFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A key of nullopt means no key was supplied at all, which is a different case from an empty
// string. configured is what isUpdaterConfigured must answer for that key.
struct KeyRow {
    const char* name;
    std::optional<std::string> key;
    bool configured;
};

TEST(UpdaterControllerTest, OnlyAReplacedSigningKeyStartsTheUpdaterAndOneCheckThreeSecondsLater) {
    // Only the last row is expected to count as configured. A missing key, an empty key and the
    // placeholder text all leave the updater off.
    const std::vector<KeyRow> rows{
        {"missing", std::nullopt, false},
        {"empty", "", false},
        {"placeholder", "REPLACE_WITH_YOUR_PUBLIC_KEY", false},
        {"set", "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=", true},
    };
    struct Built {
        std::shared_ptr<FakeUpdater> updater;
        std::unique_ptr<UpdaterController> controller;
    };
    std::vector<Built> built;
    UpdateCheckBridge bridge;
    for (const KeyRow& row : rows) {
        auto updater = std::make_shared<FakeUpdater>();
        // The view refers to the string held in rows, which stays alive until the end of the test,
        // after every controller is gone.
        std::optional<std::string_view> key;
        if (row.key)
            key = *row.key;
        EXPECT_EQ(UpdaterController::isUpdaterConfigured(key), row.configured) << row.name;
        // Every controller is wired to the same bridge, and each one gets its own fake updater so
        // its calls can be counted separately.
        built.push_back({updater, std::make_unique<UpdaterController>(updater, key, bridge)});
    }
    // The scheduled check belongs to the updater, not the controller.
    built.back().controller.reset();

    // At 2.7 s the configured updater has already been started once with automatic checks on, but
    // its background check is not due yet.
    processEventsFor(2700);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(built[i].updater->starts, rows[i].configured ? 1 : 0);
        EXPECT_EQ(built[i].updater->automaticChecks, rows[i].configured);
        EXPECT_EQ(built[i].updater->backgroundChecks, 0) << "not before 3.0 s";
    }
    // This brings the total to about 3.3 s. The configured updater has now made exactly one
    // background check, even though its controller was destroyed earlier. No manual check ever
    // happened.
    processEventsFor(600);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(built[i].updater->backgroundChecks, rows[i].configured ? 1 : 0);
        EXPECT_EQ(built[i].updater->checks, 0);
    }
}

TEST(UpdaterControllerTest, TheBuildWithoutAKeyLeavesUpdatesOff) {
    // The key compiled into this build must leave updates off.
    EXPECT_FALSE(UpdaterController::isUpdaterConfigured(UpdaterController::buildPublicKey()));
}

// The controller gets no key, so its updater is never started. The two spies count change signals
// on the controller side and on the bridge side separately.
class UpdaterReports : public ::testing::Test {
protected:
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    UpdateCheckBridge bridge;
    std::unique_ptr<UpdaterController> controller =
        std::make_unique<UpdaterController>(updater, std::nullopt, bridge);
    QSignalSpy controllerChanges{controller.get(), &UpdaterController::canCheckForUpdatesChanged};
    QSignalSpy bridgeChanges{&bridge, &UpdateCheckBridge::canCheckChanged};
};

// A report updates the controller at once, but the bridge only after one more turn of the event
// loop. Each spy counts only real changes of the value.
TEST_F(UpdaterReports, ReachTheControllerAtOnceAndTheBridgeALoopTurnLaterOncePerChange) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_FALSE(bridge.canCheck());
    EXPECT_EQ(bridgeChanges.count(), 0) << "the first report equals the initial value";

    updater->report(true);
    EXPECT_TRUE(controller->canCheckForUpdates());
    EXPECT_FALSE(bridge.canCheck()) << "the bridge hears it a loop turn later";
    QCoreApplication::processEvents();
    EXPECT_TRUE(bridge.canCheck());

    // Reporting the same value again is not a change, so both counts stay at 1.
    updater->report(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(controllerChanges.count(), 1);
    EXPECT_EQ(bridgeChanges.count(), 1);

    // Flipping back to false is a second change. The bridge signals again and ends at 2.
    updater->report(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_FALSE(bridge.canCheck());
    EXPECT_EQ(bridgeChanges.count(), 2);
}

TEST_F(UpdaterReports, FromAnotherThreadArriveOnTheMainThread) {
    // A report from a worker thread does not touch the controller on that thread. The value only
    // changes once the main thread's event loop delivers it, which qWaitFor pumps for up to 2000
    // ms.
    std::thread([this] { updater->report(true); }).join();
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->canCheckForUpdates() && bridge.canCheck(); }, 2000));
}

TEST_F(UpdaterReports, TheBridgeActionChecksOnlyWhileTheControllerLives) {
    // The bridge's action reaches the updater as one check, the same as calling the controller
    // directly. After the controller is destroyed, the bridge call no longer reaches the updater.
    bridge.checkForUpdates();
    controller->checkForUpdates();
    EXPECT_EQ(updater->checks, 2);
    controller.reset();
    bridge.checkForUpdates();
    EXPECT_EQ(updater->checks, 2);

    // A bridge no controller was ever attached to does nothing when asked to check, and still
    // reports that it cannot check.
    UpdateCheckBridge fresh;
    fresh.checkForUpdates();
    EXPECT_FALSE(fresh.canCheck());
    QSignalSpy actions(&fresh, &UpdateCheckBridge::actionChanged);
    // Even an empty action, set on a bridge that has none, emits actionChanged.
    fresh.setAction({});
    EXPECT_EQ(actions.count(), 1) << "setting the action always notifies";
}

} // namespace
} // namespace postlark

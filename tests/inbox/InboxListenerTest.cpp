// InboxListenerTest.cpp - start-up and listener control: autoStart, start failures, turns.
#include "InboxFixture.hpp"

#include "inbox/ListenerControl.hpp"
#include "support/FreePort.hpp"

#include <QSignalSpy>

namespace postlark {
namespace {

using namespace std::chrono_literals;
using testing::HeldPort;

/// A view model whose start-up sequence runs with the given settings; `makeModelWith` waits for it.
class InboxListener : public testing::InboxFixture {
protected:
    // Stops the listeners of a model that is still alive, so no server outlives its test. Tests
    // that reset `model` themselves leave nothing for this to stop.
    ~InboxListener() override {
        if (model)
            await(model->listener().stopServer());
    }

    // Builds a backend that stores under `folders.path() / "store"`, wires the fixture's desktop
    // fakes into a new view model, and returns that model once its start-up has settled. Assigning
    // `model` destroys any earlier model, so loops stop and reset the old one first.
    InboxViewModel& makeModelWith(const ServerConfiguration& configuration) {
        auto backend = std::make_unique<InboxBackend>(configuration, folders.path() / "store");
        model = std::make_unique<InboxViewModel>(
            std::move(backend), defaults,
            DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, installedApp);
        // The start-up sequence is queued by the constructor; it has run once the listeners settled
        // and a stop in turn finds nothing in flight.
        processEventsFor(50ms);
        // If the model is still busy when the wait gives up, the test fails, but the model is
        // returned anyway so the caller's checks still run.
        EXPECT_TRUE(processEventsUntil([&] { return !model->isBusy(); }));
        return *model;
    }

    // Only the port and `autoStart` differ from the defaults. `autoStart` is false unless asked
    // for, so most tests start the listeners by hand.
    static ServerConfiguration settings(std::uint16_t port, bool autoStart = false) {
        ServerConfiguration configuration;
        configuration.port = port;
        configuration.autoStart = autoStart;
        return configuration;
    }
};

TEST_F(InboxListener, StartUpStartsTheListenersOnlyWithAutoStart) {
    for (bool autoStart : {true, false}) {
        SCOPED_TRACE(autoStart ? "autoStart" : "manual");
        const std::uint16_t port = testing::freePort();
        InboxViewModel& model = makeModelWith(settings(port, autoStart));

        EXPECT_EQ(model.isServerRunning(), autoStart);
        EXPECT_EQ(model.backend().isSMTPRunning(), autoStart);
        EXPECT_EQ(model.statusMessage(),
                  autoStart ? std::optional<std::string>("Listening on 127.0.0.1:" + std::to_string(port))
                            : std::nullopt);
        EXPECT_FALSE(model.showingServerError());
        // Stopping and resetting before the next pass keeps the first model's listener away from
        // the second. With `model` null, the destructor has nothing left to stop.
        await(model.listener().stopServer());
        this->model.reset();
    }
}

// Two failure kinds are told apart by their message. A taken port gives one complete sentence. A
// bind address that is not on this computer gives a fixed prefix followed by the system's error
// text.
TEST_F(InboxListener, StartFailuresAreToldByTheirErrorCode) {
    // The PortTaken row expects `held.port()` to be busy for the whole test.
    HeldPort held;
    struct Row {
        const char* name;
        ServerConfiguration configuration;
        std::string expectedStart;
        bool followedByErrorText;
    };
    ServerConfiguration foreignAddress = settings(testing::freePort());
    // A documentation address: on no interface of this computer, so the bind fails without the port
    // being taken; its error text still mentions an "address".
    foreignAddress.bindAddress = "192.0.2.1";
    const std::vector<Row> rows{
        {"PortTaken", settings(held.port()),
         "Port " + std::to_string(held.port()) +
             " is already in use.\n\nAnother application may be using this port. Try a different port in "
             "Settings, "
             "or stop the other application first.",
         false},
        {"AddressNotHere", foreignAddress, "Failed to start SMTP server:\n\n", true},
    };
    // Built without `autoStart`, so start-up starts nothing even though the port is held. Each row
    // then swaps in its configuration and starts by hand.
    InboxViewModel& model = makeModelWith(settings(held.port()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the flag first proves that this row's start set it again.
        model.setShowingServerError(false);
        model.listener().setConfiguration(row.configuration);

        await(model.listener().startServer());

        EXPECT_TRUE(model.serverErrorMessage().starts_with(row.expectedStart)) << model.serverErrorMessage();
        // Checks that the message is longer than the prefix exactly when error text follows. For
        // PortTaken the message must equal the expected text, with nothing after it.
        EXPECT_EQ(model.serverErrorMessage().size() > row.expectedStart.size(), row.followedByErrorText);
        EXPECT_TRUE(model.showingServerError());
        // The status line is the same whatever the cause; only the error message carries the
        // detail.
        EXPECT_EQ(model.statusMessage(), std::optional<std::string>("Failed to start server"));
        EXPECT_FALSE(model.isBusy());
        EXPECT_FALSE(model.isServerRunning());
        EXPECT_FALSE(model.backend().isSMTPRunning());
    }
}

// A busy API port does not count as a start failure: SMTP runs, the status says listening, no
// error is shown, and only the API stays down.
TEST_F(InboxListener, ATakenAPIPortStillReportsListening) {
    HeldPort heldAPI;
    const std::uint16_t port = testing::freePort();
    ServerConfiguration configuration = settings(port);
    configuration.apiEnabled = true;
    configuration.apiPort = heldAPI.port();
    InboxViewModel& model = makeModelWith(configuration);

    await(model.listener().startServer());

    EXPECT_TRUE(model.isServerRunning());
    EXPECT_EQ(model.statusMessage(),
              std::optional<std::string>("Listening on 127.0.0.1:" + std::to_string(port)));
    EXPECT_FALSE(model.showingServerError());
    EXPECT_FALSE(model.backend().isAPIRunning());
}

// Starting an already running server and stopping an already stopped one must each emit none of
// the three change signals.
TEST_F(InboxListener, StartWhileRunningAndStopWhileStoppedChangeNothing) {
    InboxViewModel& model = makeModelWith(settings(testing::freePort(), true));
    ASSERT_TRUE(model.isServerRunning());
    QSignalSpy status(&model, &InboxViewModel::statusMessageChanged);
    QSignalSpy busy(&model, &InboxViewModel::isBusyChanged);
    QSignalSpy running(&model, &InboxViewModel::isServerRunningChanged);

    await(model.listener().startServer());
    EXPECT_EQ(status.count() + busy.count() + running.count(), 0);

    // This first stop really stops the server and emits signals. The spies are cleared afterwards
    // so only the second stop is measured.
    await(model.listener().stopServer());
    status.clear();
    busy.clear();
    running.clear();
    await(model.listener().stopServer());
    EXPECT_EQ(status.count() + busy.count() + running.count(), 0);
}

// Every task of a row is created before any is awaited, so the requests are in flight together.
// The outcome shows they are served one at a time, in the order they were made.
TEST_F(InboxListener, RequestsTakeTurnsInTheOrderMade) {
    InboxViewModel& model = makeModelWith(settings(testing::freePort()));
    using Requests = std::vector<QCoro::Task<>>;
    struct Row {
        const char* name;
        std::function<Requests(InboxViewModel&)> requests;
        bool endsRunning;
        std::string lastStatus;
    };
    const std::vector<Row> rows{
        // The second toggle decides at its turn, after the first one started the listeners.
        {"ToggleTwice",
         [](InboxViewModel& m) {
             Requests requests;
             requests.push_back(m.listener().toggleServer());
             requests.push_back(m.listener().toggleServer());
             return requests;
         },
         false, "Server stopped"},
        // The stop comes while the start runs on the worker and stops what it started.
        {"StopDuringStart",
         [](InboxViewModel& m) {
             Requests requests;
             // Whether the worker has begun the start yet depends on the machine; either way the
             // stop is served after it.
             requests.push_back(m.listener().startServer());
             requests.push_back(m.listener().stopServer());
             return requests;
         },
         false, "Server stopped"},
        {"StopThenStart",
         [](InboxViewModel& m) {
             Requests requests;
             // Stopping an already stopped server changes nothing, so the start that follows
             // leaves the listeners running.
             requests.push_back(m.listener().stopServer());
             requests.push_back(m.listener().startServer());
             return requests;
         },
         true, "Listening on"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins from stopped, because an earlier row may have ended with the server
        // running.
        await(model.listener().stopServer());
        for (QCoro::Task<>& request : row.requests(model))
            await(std::move(request));
        EXPECT_FALSE(model.isBusy());
        EXPECT_EQ(model.isServerRunning(), row.endsRunning);
        EXPECT_EQ(model.backend().isSMTPRunning(), row.endsRunning);
        ASSERT_TRUE(model.statusMessage());
        // Compares only the start, since the listening line goes on with the address and port.
        EXPECT_TRUE(model.statusMessage()->starts_with(row.lastStatus)) << *model.statusMessage();
    }
}

// Each call raises the ID by one and emits once; a new model reaches 2 after two calls.
TEST_F(InboxListener, SearchFocusRequestsCount) {
    InboxViewModel& model = makeModelWith(settings(testing::freePort()));
    QSignalSpy requests(&model, &InboxViewModel::searchFocusRequestIDChanged);
    model.requestSearchFocus();
    model.requestSearchFocus();
    EXPECT_EQ(model.searchFocusRequestID(), 2);
    EXPECT_EQ(requests.count(), 2);
}

// In both passes, start-up must read no notifier settings, make no service check, and write
// nothing mentioning "Notification" to stderr.
TEST_F(InboxListener, StartingAsksTheNotifierNothing) {
    // The desktop asks no permission; the application checks for a service once, at launch.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        // `installedApp` is passed to the model's constructor in `makeModelWith`, so it has to be
        // set before the model is built.
        installedApp = installed;
        ::testing::internal::CaptureStderr();
        makeModelWith(settings(testing::freePort()));
        // The capture covers the whole start-up, because `makeModelWith` returns only once the
        // model is no longer busy.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(notifier.settingsReads(), 0);
        EXPECT_EQ(notifier.serviceChecks(), 0);
        EXPECT_EQ(log.find("Notification"), std::string::npos) << log;
        // Nothing was started without `autoStart`, so resetting needs no stop first.
        model.reset();
    }
}

} // namespace
} // namespace postlark

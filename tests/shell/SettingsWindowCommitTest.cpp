// SettingsWindowCommitTest.cpp - what each commit trigger saves, stops and starts, and the inline errors.
#include "shell/SettingsWindowFixture.hpp"

#include "shell/ListenerRestart.hpp"

#include <QCheckBox>
#include <QLabel>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

using Field = SettingsWindow::Field;
using Calls = std::vector<std::string>;

struct CommitCase {
    std::string name;
    /// Changes the configuration in force before the window opens.
    std::function<void(ServerConfiguration&)> inForce;
    bool running;
    /// What the user does in the open window.
    std::function<void(testing::SettingsWindowFixture&)> act;
    Calls calls;
    /// Checks the configuration in force afterwards.
    std::function<void(const ServerConfiguration&)> expect = {};
    std::optional<Field> errorField = {};
    QString errorText = {};
};

void PrintTo(const CommitCase& row, std::ostream* out) {
    *out << row.name;
}

const QString portError = QStringLiteral("Not saved: enter a port from 1 to 65535.");

class SettingsWindowCommit : public testing::SettingsWindowFixture,
                             public ::testing::WithParamInterface<CommitCase> {
public:
    // The table's actions reach the fixture's helpers through these.
    using SettingsWindowFixture::focus;
    using SettingsWindowFixture::pressReturn;
    using SettingsWindowFixture::type;
    using SettingsWindowFixture::window;
};

TEST_P(SettingsWindowCommit, SavesRestartsAndReports) {
    const CommitCase& row = GetParam();
    ServerConfiguration inForce;
    if (row.inForce)
        row.inForce(inForce);
    model.preset(inForce);
    model.running = row.running;
    open();

    row.act(*this);
    QCoreApplication::processEvents();

    EXPECT_EQ(model.calls, row.calls);
    if (row.expect)
        row.expect(model.configuration());
    // The SMTP bind address is never refused, so its row has no error line.
    EXPECT_EQ(window->fieldError(Field::bindAddress), nullptr);
    for (Field which : {Field::port, Field::apiPort, Field::apiBindAddress}) {
        const bool shown = row.errorField == which;
        EXPECT_EQ(window->fieldError(which)->isVisibleTo(window.get()), shown) << static_cast<int>(which);
        if (shown) {
            EXPECT_EQ(window->fieldError(which)->text(), row.errorText);
        }
    }
}

// Actions, named for the table.
auto typeAndReturn(Field which, QString text) {
    return [which, text](testing::SettingsWindowFixture& f) {
        auto& self = static_cast<SettingsWindowCommit&>(f);
        self.type(which, text);
        self.pressReturn(which);
    };
}
auto typeAndLeave(Field which, QString text, Field to) {
    return [which, text, to](testing::SettingsWindowFixture& f) {
        auto& self = static_cast<SettingsWindowCommit&>(f);
        self.type(which, text);
        self.focus(to);
    };
}
auto clickSwitch(const char* name) {
    return [name](testing::SettingsWindowFixture& f) {
        static_cast<SettingsWindowCommit&>(f)
            .window->findChild<QCheckBox*>(QString::fromLatin1(name))
            ->click();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsWindowCommit,
    ::testing::Values(CommitCase{"OpeningShowsTheConfigurationAndCommitsNothing",
                                 [](ServerConfiguration& c) {
                                     c.port = 2525;
                                     c.autoStart = false;
                                     c.apiEnabled = true;
                                 },
                                 true, [](testing::SettingsWindowFixture&) {}, Calls{}},
                      CommitCase{"FocusMovesWithoutChange",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.focus(Field::bindAddress);
                                     self.focus(Field::port);
                                     self.focus(Field::apiPort);
                                 },
                                 Calls{}},
                      CommitCase{"PortReturnWhileRunning",
                                 {},
                                 true,
                                 typeAndReturn(Field::port, "2525"),
                                 Calls{"save", "stop", "start"},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.port, 2525); }},
                      CommitCase{"PortReturnWhileStoppedStartsWithAutoStart",
                                 {},
                                 false,
                                 typeAndReturn(Field::port, "2525"),
                                 Calls{"save", "start"}},
                      CommitCase{"PortReturnWhileStoppedWithoutAutoStart",
                                 [](ServerConfiguration& c) { c.autoStart = false; }, false,
                                 typeAndReturn(Field::port, "2525"), Calls{"save"},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.port, 2525); }},
                      CommitCase{"AutoStartOnWhileStopped",
                                 [](ServerConfiguration& c) { c.autoStart = false; }, false,
                                 clickSwitch("autoStartSwitch"), Calls{"save", "start"}},
                      CommitCase{"AutoStartOffWhileRunning",
                                 {},
                                 true,
                                 clickSwitch("autoStartSwitch"),
                                 Calls{"save", "stop", "start"},
                                 [](const ServerConfiguration& c) { EXPECT_FALSE(c.autoStart); }},
                      CommitCase{"EnableAPIWhileRunning",
                                 {},
                                 true,
                                 clickSwitch("apiEnabledSwitch"),
                                 Calls{"save", "stop", "start"},
                                 [](const ServerConfiguration& c) {
                                     EXPECT_TRUE(c.apiEnabled);
                                     EXPECT_FALSE(c.apiToken.has_value());
                                 }},
                      CommitCase{"BlankAPIAddressBlocksEveryPendingChange",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.type(Field::apiBindAddress, "   ");
                                     self.type(Field::port, "2525");
                                     self.pressReturn(Field::port);
                                 },
                                 Calls{},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.port, 1025); },
                                 Field::apiBindAddress,
                                 QStringLiteral("Not saved: enter an address for the API to bind to.")},
                      CommitCase{"NonLoopbackAPIAddressGetsAToken",
                                 {},
                                 false,
                                 typeAndReturn(Field::apiBindAddress, "0.0.0.0"),
                                 Calls{"save", "start"},
                                 [](const ServerConfiguration& c) {
                                     EXPECT_EQ(c.apiBindAddress, "0.0.0.0");
                                     ASSERT_TRUE(c.apiToken.has_value());
                                     EXPECT_EQ(c.apiToken->size(), 32u);
                                 }},
                      CommitCase{"ReturnThenFocusCommitsOnce",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.type(Field::port, "2525");
                                     self.pressReturn(Field::port);
                                     self.focus(Field::bindAddress);
                                 },
                                 Calls{"save", "stop", "start"}},
                      CommitCase{"AllInterfacesBindWhileRunning",
                                 {},
                                 true,
                                 typeAndReturn(Field::bindAddress, "0.0.0.0"),
                                 Calls{"save", "stop", "start"},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.bindAddress, "0.0.0.0"); }},
                      CommitCase{"PortZeroRevertsAndSaysSo",
                                 {},
                                 true,
                                 typeAndLeave(Field::port, "0", Field::bindAddress),
                                 Calls{},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.port, 1025); },
                                 Field::port,
                                 portError},
                      CommitCase{"PortTooLargeRevertsAndSaysSo",
                                 {},
                                 true,
                                 typeAndLeave(Field::apiPort, "70000", Field::port),
                                 Calls{},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.apiPort, 8025); },
                                 Field::apiPort,
                                 portError},
                      CommitCase{
                          "TypedAddressGoesWithTheSwitch",
                          {},
                          false,
                          [](testing::SettingsWindowFixture& f) {
                              auto& self = static_cast<SettingsWindowCommit&>(f);
                              self.type(Field::bindAddress, "10.0.0.7");
                              self.window->findChild<QCheckBox*>(QStringLiteral("autoStartSwitch"))->click();
                          },
                          Calls{"save"},
                          [](const ServerConfiguration& c) {
                              EXPECT_EQ(c.bindAddress, "10.0.0.7");
                              EXPECT_FALSE(c.autoStart);
                          }},
                      CommitCase{"EmptyBindAddressIsSaved",
                                 {},
                                 true,
                                 typeAndReturn(Field::bindAddress, ""),
                                 Calls{"save", "stop", "start"},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.bindAddress, ""); }},
                      CommitCase{"BindAddressesAreTrimmed",
                                 {},
                                 false,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     // Moving on from the first field commits it; Return commits the second.
                                     self.type(Field::bindAddress, " 0.0.0.0  ");
                                     self.type(Field::apiBindAddress, "  localhost ");
                                     self.pressReturn(Field::apiBindAddress);
                                     EXPECT_EQ(self.window->field(Field::bindAddress)->text(),
                                               QStringLiteral("0.0.0.0"));
                                     EXPECT_EQ(self.window->field(Field::apiBindAddress)->text(),
                                               QStringLiteral("localhost"));
                                 },
                                 Calls{"save", "start", "save", "stop", "start"},
                                 [](const ServerConfiguration& c) {
                                     EXPECT_EQ(c.bindAddress, "0.0.0.0");
                                     EXPECT_EQ(c.apiBindAddress, "localhost");
                                 }},
                      CommitCase{"OutOfRangePortFromDefaultsIsShown",
                                 [](ServerConfiguration& c) { c.port = 70000; }, true,
                                 typeAndReturn(Field::bindAddress, "127.0.0.2"), Calls{},
                                 [](const ServerConfiguration& c) { EXPECT_EQ(c.bindAddress, "127.0.0.1"); },
                                 Field::port, portError},
                      CommitCase{"FocusLeavingForAnotherWindowCommitsNothing",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.type(Field::port, "2525");
                                     QWidget other;
                                     other.show();
                                     other.activateWindow();
                                     QApplication::setActiveWindow(&other);
                                     QCoreApplication::processEvents();
                                 },
                                 Calls{}},
                      CommitCase{"HidingTheWindowCommitsNothing",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.type(Field::bindAddress, "0.0.0.0");
                                     self.window->hide();
                                     QCoreApplication::processEvents();
                                 },
                                 Calls{}}),
    [](const auto& info) { return info.param.name; });

class SettingsWindowRestart : public testing::SettingsWindowFixture {};

TEST_F(SettingsWindowRestart, CommitsDuringARestartCostOneMoreCycleWithTheLastConfiguration) {
    model.running = true;
    model.holdStops = true;
    open();
    for (const char* port : {"2001", "2002", "2003"}) {
        type(Field::port, QString::fromLatin1(port));
        pressReturn(Field::port);
    }
    EXPECT_EQ(model.calls, (Calls{"save", "stop", "save", "save"}));
    // Each held stop is released in turn until no cycle is left.
    while (model.releaseStops() > 0)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window->listenerRestart().isRunning());
    EXPECT_EQ(model.calls, (Calls{"save", "stop", "save", "save", "start", "stop", "start"}));
    ASSERT_EQ(model.startedWith.size(), 2u);
    EXPECT_EQ(model.startedWith.back().port, 2003);
}

TEST_F(SettingsWindowRestart, APendingCycleUsesTheConfigurationInForceNotTheDraft) {
    model.running = true;
    model.holdStops = true;
    open();
    type(Field::port, QStringLiteral("2001"));
    pressReturn(Field::port);
    // While the stop waits: auto start goes off (a second commit), and the draft is then edited
    // without a commit.
    window->findChild<QCheckBox*>(QStringLiteral("autoStartSwitch"))->click();
    type(Field::bindAddress, QStringLiteral("10.1.1.1"));
    model.releaseStops();
    QCoreApplication::processEvents();
    // The first cycle started again; the pending one restarts the running listeners.
    while (model.releaseStops() > 0)
        QCoreApplication::processEvents();
    EXPECT_EQ(model.calls, (Calls{"save", "stop", "save", "start", "stop", "start"}));
    EXPECT_EQ(model.startedWith.back().bindAddress, "127.0.0.1");
    EXPECT_FALSE(model.startedWith.back().autoStart);
}

} // namespace
} // namespace postlark

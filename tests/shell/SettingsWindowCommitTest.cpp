// SettingsWindowCommitTest.cpp - what each commit trigger saves, stops and starts, and the inline errors.
#include "shell/SettingsWindowFixture.hpp"

#include "shell/ConnectAnAgentBlock.hpp"
#include "shell/ListenerRestart.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

using Field = SettingsWindow::Field;
using Calls = std::vector<std::string>;

// One row of the commit table: how the configuration in force differs from the defaults, whether
// the listeners run, what the user does, and what must follow. That is the exact model calls, an
// optional check of the saved configuration and at most one field with its error text.
struct CommitCase {
    std::string name;
    /// Changes the configuration in force before the window opens.
    std::function<void(ServerConfiguration&)> inForce;
    // Copied into model.running before the window opens. With auto start on, a commit while
    // running is expected to give stop then start, and a commit while stopped gives start alone.
    bool running;
    /// What the user does in the open window.
    std::function<void(testing::SettingsWindowFixture&)> act;
    // The ordered calls the model must have recorded, compared whole; an empty list means no
    // commit reached the model at all.
    Calls calls;
    /// Checks the configuration in force afterwards.
    std::function<void(const ServerConfiguration&)> expect = {};
    // The one field among port, apiPort and apiBindAddress whose error line must be visible; when
    // empty, all three must be hidden, and errorText is only compared for the field named here.
    std::optional<Field> errorField = {};
    QString errorText = {};
};

// Lets GoogleTest print a row by its name in failure messages and test listings instead of dumping
// its bytes.
void PrintTo(const CommitCase& row, std::ostream* out) {
    *out << row.name;
}

// Shared by the port and apiPort rows, since both fields are refused with the same wording.
const QString portError = QStringLiteral("Not saved: enter a port from 1 to 65535.");

// The using-declarations make the fixture's protected helpers public, so the free action lambdas
// below can call them after casting the fixture reference they receive.
class SettingsWindowCommit : public testing::SettingsWindowFixture,
                             public ::testing::WithParamInterface<CommitCase> {
public:
    // The table's actions reach the fixture's helpers through these.
    using SettingsWindowFixture::focus;
    using SettingsWindowFixture::pressReturn;
    using SettingsWindowFixture::type;
    using SettingsWindowFixture::window;
};

// Builds the in-force configuration, opens the window on it, runs the row's action, then checks
// calls, the saved configuration and the error lines.
TEST_P(SettingsWindowCommit, SavesRestartsAndReports) {
    const CommitCase& row = GetParam();
    ServerConfiguration inForce;
    if (row.inForce)
        row.inForce(inForce);
    // Preset before open() so the window's fields are filled from this configuration and opening
    // it does not count as a commit.
    model.preset(inForce);
    // Set after preset and before open so the window sees the listener state from its first
    // moment.
    model.running = row.running;
    open();

    row.act(*this);
    // Lets queued work run, such as a listener restart, before the recorded calls are compared.
    QCoreApplication::processEvents();

    EXPECT_EQ(model.calls, row.calls);
    if (row.expect)
        row.expect(model.configuration());
    // The SMTP bind address is never refused, so its row has no error line.
    EXPECT_EQ(window->fieldError(Field::bindAddress), nullptr);
    // Each of these three fields has its own error line, which must be visible exactly when the
    // row names that field; the field's number is printed on failure.
    for (Field which : {Field::port, Field::apiPort, Field::apiBindAddress}) {
        // Comparing an empty optional with a Field gives false, so rows without errorField expect
        // every line hidden.
        const bool shown = row.errorField == which;
        EXPECT_EQ(window->fieldError(which)->isVisibleTo(window.get()), shown) << static_cast<int>(which);
        if (shown) {
            EXPECT_EQ(window->fieldError(which)->text(), row.errorText);
        }
    }
}

// Actions, named for the table.
auto typeAndReturn(Field which, QString text) {
    // The Return trigger: typing alone only changes the draft, and the Return key is what commits
    // it.
    return [which, text](testing::SettingsWindowFixture& f) {
        auto& self = static_cast<SettingsWindowCommit&>(f);
        self.type(which, text);
        self.pressReturn(which);
    };
}
// The leave trigger: focus moves to another field of the same window, which commits the field just
// edited.
auto typeAndLeave(Field which, QString text, Field to) {
    return [which, text, to](testing::SettingsWindowFixture& f) {
        auto& self = static_cast<SettingsWindowCommit&>(f);
        self.type(which, text);
        self.focus(to);
    };
}
// Finds the switch by its object name; click() toggles it and emits the signals a real click
// would, which commits at once.
auto clickSwitch(const char* name) {
    return [name](testing::SettingsWindowFixture& f) {
        static_cast<SettingsWindowCommit&>(f)
            .window->findChild<QCheckBox*>(QString::fromLatin1(name))
            ->click();
    };
}

// Each row becomes its own test, named by row.name through the last lambda, so the names must be
// unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsWindowCommit,
    ::testing::Values(CommitCase{"OpeningShowsTheConfigurationAndCommitsNothing",
                                 [](ServerConfiguration& c) {
                                     // Port 2525 and auto start off differ from the defaults, yet
                                     // opening the window must record no call.
                                     c.port = 2525;
                                     c.autoStart = false;
                                     c.apiEnabled = true;
                                 },
                                 true, [](testing::SettingsWindowFixture&) {}, Calls{}},
                      CommitCase{"FocusMovesWithoutChange",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     // Moving focus through fields without typing must not count
                                     // as a commit.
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
                                     // With the default loopback API address, enabling the API
                                     // generates no token.
                                     EXPECT_TRUE(c.apiEnabled);
                                     EXPECT_FALSE(c.apiToken.has_value());
                                 }},
                      CommitCase{"BlankAPIAddressBlocksEveryPendingChange",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     // Typing into port moves focus off the blank API address and
                                     // so tries to commit it. The address is refused, and the
                                     // Return on port is refused too because the draft still holds
                                     // the blank address, so port stays 1025 and the error shows
                                     // on the API address.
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
                                     // A non-loopback API address gets a 32-character token on the
                                     // same commit; stopped with auto start on, so the calls are
                                     // save then start.
                                     EXPECT_EQ(c.apiBindAddress, "0.0.0.0");
                                     ASSERT_TRUE(c.apiToken.has_value());
                                     EXPECT_EQ(c.apiToken->size(), 32u);
                                 }},
                      CommitCase{"ReturnThenFocusCommitsOnce",
                                 {},
                                 true,
                                 [](testing::SettingsWindowFixture& f) {
                                     // Return commits 2525; leaving the field afterwards with
                                     // unchanged text must not add a second save, stop and start.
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
                              // The typed address is not committed on its own; the switch click
                              // commits it along with auto start off. Stopped with auto start now
                              // off, the only call is save.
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
                                     // Trace: typing into the API field leaves the SMTP field and
                                     // commits it while stopped with auto start on (save, start).
                                     // The start leaves the listeners running, so the Return
                                     // commit restarts them (save, stop, start).
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     // Moving on from the first field commits it; Return commits the second.
                                     self.type(Field::bindAddress, " 0.0.0.0  ");
                                     self.type(Field::apiBindAddress, "  localhost ");
                                     self.pressReturn(Field::apiBindAddress);
                                     // After each commit, the fields show the trimmed values, not
                                     // what was typed.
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
                                     // Activating another top-level window takes focus out of this
                                     // one; that loss of focus must not commit the typed port. The
                                     // other widget is destroyed when the lambda returns.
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
                                     // Hiding the window with an edited field must not commit the
                                     // draft.
                                     auto& self = static_cast<SettingsWindowCommit&>(f);
                                     self.type(Field::bindAddress, "0.0.0.0");
                                     self.window->hide();
                                     QCoreApplication::processEvents();
                                 },
                                 Calls{}}),
    [](const auto& info) { return info.param.name; });

// One row for the API bind address: the address in force, the text typed over it, and what Return
// leads to.
struct BindAddressDraft {
    std::string name;
    /// The API bind address in force when the window opens.
    std::string inForce;
    // The text typed over the field's whole content before Return is pressed.
    QString typed;
    /// What Return saves, or nothing when the commit refuses the draft.
    std::optional<std::string> saved;
    // The expected text of the field's error line; empty means the line must be hidden.
    QString error = {};
    /// Whether the "reachable from outside" warning shows afterwards.
    bool warning = false;
};

void PrintTo(const BindAddressDraft& row, std::ostream* out) {
    *out << row.name;
}

// The blank message differs from the malformed one, so the two refusals are told apart by text.
const QString blankAddressError = QStringLiteral("Not saved: enter an address for the API to bind to.");
const QString malformedAddressError =
    QStringLiteral("Not saved: enter an IP address or a host name (letters, digits, hyphens and dots) for "
                   "the API to bind to.");

// Uses the fixture's helpers directly, so no using-declarations are needed here.
class APIBindAddressDrafts : public testing::SettingsWindowFixture,
                             public ::testing::WithParamInterface<BindAddressDraft> {};

TEST_P(APIBindAddressDrafts, SavedOrRefusedWithTheMessage) {
    const BindAddressDraft& row = GetParam();
    ServerConfiguration inForce;
    // A token is in force from the start, and the address in force is taken from the row.
    inForce.apiBindAddress = row.inForce;
    inForce.apiToken = "t";
    model.preset(inForce);
    open();

    type(Field::apiBindAddress, row.typed);
    // Return is the commit trigger for every row; a saved draft is expected to record save then
    // start, so the model begins stopped with auto start on.
    pressReturn(Field::apiBindAddress);

    QLabel* error = window->fieldError(Field::apiBindAddress);
    // A refused draft leaves the address in force unchanged, which value_or expresses by falling
    // back to row.inForce.
    EXPECT_EQ(model.configuration().apiBindAddress, row.saved.value_or(row.inForce));
    EXPECT_EQ(model.calls, (row.saved ? Calls{"save", "start"} : Calls{}));
    // Visibility and text are checked together, so a hidden error line must also be empty.
    EXPECT_EQ(error->isVisibleTo(window.get()), !row.error.isEmpty());
    EXPECT_EQ(error->text(), row.error);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("exposureNotice"))->isVisibleTo(window.get()),
              row.warning);
    // Whatever is refused is never written into the agent's URLs or command, and the token note
    // goes with the command.
    ConnectAnAgentBlock* agent = window->agentBlock();
    // Whether the command can be copied decides whether it is shown; the token note must be
    // visible exactly then.
    const bool commandShown = agent->commandCopy()->isEnabled();
    EXPECT_EQ(agent->note()->isVisibleTo(window.get()), commandShown);
    // Blank drafts are left out of this check; every other refused draft must hide the command and
    // show a dash for the MCP URL.
    if (!row.saved && !row.typed.trimmed().isEmpty()) {
        EXPECT_FALSE(commandShown);
        EXPECT_EQ(agent->mcpURLValue()->text(), QStringLiteral("—"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, APIBindAddressDrafts,
    ::testing::Values(
        BindAddressDraft{"AllInterfaces", "127.0.0.1", QStringLiteral("0.0.0.0"), "0.0.0.0", {}, true},
        BindAddressDraft{"HostName",
                         "127.0.0.1",
                         QStringLiteral("mail-catcher.example.test"),
                         "mail-catcher.example.test",
                         {},
                         true},
        BindAddressDraft{"Localhost", "0.0.0.0", QStringLiteral("LOCALHOST"), "LOCALHOST"},
        BindAddressDraft{"BareIPv6", "127.0.0.1", QStringLiteral("fe80::1"), "fe80::1", {}, true},
        BindAddressDraft{"BracketedIPv6LosesItsBrackets", "0.0.0.0", QStringLiteral(" [::1] "), "::1"},
        BindAddressDraft{"BlankInside", "127.0.0.1", QStringLiteral("a b"), std::nullopt,
                         malformedAddressError},
        BindAddressDraft{"Slash", "127.0.0.1", QStringLiteral("h/p"), std::nullopt, malformedAddressError},
        BindAddressDraft{"UserPart", "127.0.0.1", QStringLiteral("x@evil.example"), std::nullopt,
                         malformedAddressError},
        BindAddressDraft{"WithPort", "127.0.0.1", QStringLiteral("127.0.0.1:8025"), std::nullopt,
                         malformedAddressError},
        BindAddressDraft{"ZoneIdentifier", "127.0.0.1", QStringLiteral("fe80::1%eth0"), std::nullopt,
                         malformedAddressError},
        BindAddressDraft{"LabelStartsWithHyphen", "127.0.0.1", QStringLiteral("-a.example"), std::nullopt,
                         malformedAddressError},
        BindAddressDraft{"RefusedWhileAllInterfacesAreInForceKeepsTheWarning", "0.0.0.0",
                         QStringLiteral("a b"), std::nullopt, malformedAddressError, true},
        BindAddressDraft{"Blank", "127.0.0.1", QStringLiteral("   "), std::nullopt, blankAddressError}),
    [](const auto& info) { return info.param.name; });

// Drives held stops through the model, so commits can land while a restart cycle is still
// stopping.
class SettingsWindowRestart : public testing::SettingsWindowFixture {};

// Three port commits while the first stop is held. Only the first records a stop; the other two
// only save. Releasing the held stops gives the first start, then exactly one more stop and start,
// which uses the last saved port, 2003.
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
    // Once every held stop is released, no restart cycle is left in progress.
    EXPECT_FALSE(window->listenerRestart().isRunning());
    EXPECT_EQ(model.calls, (Calls{"save", "stop", "save", "save", "start", "stop", "start"}));
    // Two starts in all: one for the first cycle and one for the extra cycle that covers the
    // second and third commits.
    ASSERT_EQ(model.startedWith.size(), 2u);
    EXPECT_EQ(model.startedWith.back().port, 2003);
}

// The first commit saves and holds its stop, and the switch click is a second commit. Typing into
// the bind address afterwards only edits the draft.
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
    // Releasing the first held stop lets the first cycle start again, with no second stop recorded
    // yet.
    model.releaseStops();
    QCoreApplication::processEvents();
    // The first cycle started again; the pending one restarts the running listeners.
    while (model.releaseStops() > 0)
        QCoreApplication::processEvents();
    // One extra stop and start covers the auto start commit; no further save comes from the edited
    // draft.
    EXPECT_EQ(model.calls, (Calls{"save", "stop", "save", "start", "stop", "start"}));
    EXPECT_EQ(model.startedWith.back().bindAddress, "127.0.0.1");
    // Auto start off comes from the switch commit that landed during the held stop.
    EXPECT_FALSE(model.startedWith.back().autoStart);
}

} // namespace
} // namespace postlark

// SettingsWindowTest.cpp - tabs and navigator, token actions and copies, reset, About, and the layout.
#include "shell/SettingsWindowFixture.hpp"

#include "shell/ConnectAnAgentBlock.hpp"
#include "shell/SettingField.hpp"
#include "shell/SettingsAboutTab.hpp"
#include "shell/SettingsSection.hpp"
#include "shell/WholeWordsText.hpp"
#include "support/AccessibleLabels.hpp"
#include "support/AccessibleTree.hpp"
#include "window/MainWindow.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace postlark {
namespace {

using Field = SettingsWindow::Field;
using Calls = std::vector<std::string>;
using Tab = SettingsNavigator::Tab;

// Adds lookups of the window's children by object name; each returns null when no child of that
// type has the name.
class SettingsWindowTest : public testing::SettingsWindowFixture {
protected:
    QPushButton* button(const char* name) {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QCheckBox* checkBox(const char* name) { return window->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QString tokenShown() {
        return window->findChild<WholeWordsText*>(QStringLiteral("tokenDisplay"))->value();
    }
    // isVisibleTo the window tells whether the widget would show whenever the window does, so it
    // stays meaningful for controls on a tab that is not current.
    bool shown(QWidget* widget) { return widget->isVisibleTo(window.get()); }
};

// The selection set before open() decides the starting tab, About at index 2. After that, the
// navigator moves the tabs and moving the tabs updates the navigator.
TEST_F(SettingsWindowTest, TabsFollowTheNavigatorBothWays) {
    navigator.setSelection(Tab::about);
    open();
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Our Apps"));
    navigator.setSelection(Tab::general);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    window->tabs()->setCurrentIndex(1);
    EXPECT_EQ(navigator.selection(), Tab::apps);
    navigator.openAbout();
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
}

// With nothing preset, every field and switch shows the defaults, and there is no token, so only
// Generate is shown and the note says requests go unauthenticated.
TEST_F(SettingsWindowTest, FreshInstallationShowsTheDefaults) {
    open();
    EXPECT_EQ(field(Field::bindAddress)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(field(Field::port)->text(), QStringLiteral("1025"));
    EXPECT_EQ(field(Field::apiPort)->text(), QStringLiteral("8025"));
    EXPECT_EQ(field(Field::apiBindAddress)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(checkBox("autoStartSwitch")->isChecked());
    EXPECT_FALSE(checkBox("apiEnabledSwitch")->isChecked());
    EXPECT_EQ(checkBox("apiEnabledSwitch")->accessibleName(), QStringLiteral("Enable HTTP API"));
    EXPECT_FALSE(shown(window->findChild<QWidget*>(QStringLiteral("exposureNotice"))));
    EXPECT_EQ(tokenShown(), QStringLiteral("No token — requests are not authenticated"));
    EXPECT_TRUE(shown(button("tokenGenerate")));
    EXPECT_EQ(button("tokenGenerate")->text(), QStringLiteral("Generate"));
    EXPECT_FALSE(shown(button("tokenCopy")));
    EXPECT_FALSE(shown(button("tokenClear")));
    EXPECT_EQ(window->agentBlock()->note()->text(),
              QStringLiteral("No token is set, so the API answers any request from this computer."));
    // The command is built from the API bind address and port in force.
    EXPECT_EQ(window->agentBlock()->commandText()->value(),
              QStringLiteral("claude mcp add --transport http postlark http://127.0.0.1:8025/mcp"));
}

// The exposure warning and the Clear button follow the text as it is typed, with no commit. A
// token is preset, so Clear can be offered.
TEST_F(SettingsWindowTest, LoopbackFollowsTheTypingBeforeAnyCommit) {
    struct Row {
        QString typed;
        bool loopback;
        /// The warning: a text the commit would refuse changes nothing, so the loopback address in
        /// force decides then.
        bool warning;
    };
    model.preset([] {
        ServerConfiguration c;
        c.apiToken = "tok";
        return c;
    }());
    open();
    for (const Row& row : std::vector<Row>{{"localhost", true, false},
                                           {"LOCALHOST", true, false},
                                           {"::1", true, false},
                                           {"[::1]", true, false},
                                           {"127.1.2.3", true, false},
                                           {" 127.0.0.1 ", true, false},
                                           {"0.0.0.0", false, true},
                                           {"", false, false},
                                           {"a b", false, false},
                                           {"192.168.1.20", false, true}}) {
        // Rows run in order on one window, so each row types over the text of the row before.
        SCOPED_TRACE(row.typed.toStdString());
        type(Field::apiBindAddress, row.typed);
        EXPECT_EQ(shown(window->findChild<QWidget*>(QStringLiteral("exposureNotice"))), row.warning);
        // Clear shows only for loopback text: localhost in any case, ::1 with or without brackets,
        // a 127.x address, and padded text after trimming.
        EXPECT_EQ(shown(button("tokenClear")), row.loopback);
    }
    // Typing alone, in every row, recorded no call.
    EXPECT_TRUE(model.calls.empty());
}

// Stopped with auto start on: Generate commits a 32-character token, shows it in full and turns
// the button into Regenerate with Copy and Clear beside it.
TEST_F(SettingsWindowTest, TokenActionsCommitAndCopiesAreMarkedSecret) {
    open();
    button("tokenGenerate")->click();
    ASSERT_TRUE(model.configuration().apiToken.has_value());
    const std::string first = *model.configuration().apiToken;
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(tokenShown().toStdString(), first);
    EXPECT_EQ(button("tokenGenerate")->text(), QStringLiteral("Regenerate"));
    EXPECT_TRUE(shown(button("tokenCopy")));
    EXPECT_TRUE(shown(button("tokenClear")));

    // Regenerate commits a different token, and the registration command is rebuilt to contain it.
    button("tokenGenerate")->click();
    const std::string second = *model.configuration().apiToken;
    EXPECT_NE(second, first);
    EXPECT_NE(window->agentBlock()->commandText()->value().toStdString().find(second), std::string::npos);

    // Each copy clears the clipboard first. The token and the command are written as secret, while
    // the base URL is written plainly.
    button("tokenCopy")->click();
    window->agentBlock()->commandCopy()->click();
    window->agentBlock()->baseURLCopy()->click();
    const std::string command = window->agentBlock()->commandText()->value().toStdString();
    EXPECT_EQ(clipboard.calls, (Calls{"clear", "secret:" + second, "clear", "secret:" + command, "clear",
                                      "set:http://127.0.0.1:8025/api/v1"}));

    // Clear commits too, and it brings back the no-token text and hides Copy.
    button("tokenClear")->click();
    EXPECT_FALSE(model.configuration().apiToken.has_value());
    EXPECT_EQ(tokenShown(), QStringLiteral("No token — requests are not authenticated"));
    EXPECT_FALSE(shown(button("tokenCopy")));
    // Stopped with auto start on: the first commit starts the listeners, the later ones restart them.
    EXPECT_EQ(model.calls, (Calls{"save", "start", "save", "stop", "start", "save", "stop", "start"}));
}

// The blank address typed first blocks commits, so Generate only puts a token into the draft and
// the model never sees it.
TEST_F(SettingsWindowTest, GenerateWithABlankAddressKeepsTheTokenInTheDraftOnly) {
    open();
    type(Field::apiBindAddress, QStringLiteral(" "));
    button("tokenGenerate")->click();
    EXPECT_TRUE(window->draftConfiguration().apiToken.has_value());
    EXPECT_FALSE(model.configuration().apiToken.has_value());
    EXPECT_TRUE(model.calls.empty());
}

// With an address that cannot be used, both URLs show a dash, the command area explains what to
// enter, and neither copy button works.
TEST_F(SettingsWindowTest, AnUnusableAPIAddressShowsNoCommand) {
    open();
    type(Field::apiBindAddress, QStringLiteral("x@evil.example"));
    ConnectAnAgentBlock* block = window->agentBlock();
    EXPECT_EQ(block->baseURLValue()->text(), QStringLiteral("—"));
    EXPECT_EQ(block->mcpURLValue()->text(), QStringLiteral("—"));
    EXPECT_EQ(block->commandText()->value(),
              QStringLiteral("Enter an IP address or host name as the API bind address."));
    EXPECT_FALSE(block->commandCopy()->isEnabled());
    EXPECT_FALSE(block->baseURLCopy()->isEnabled());
}

TEST_F(SettingsWindowTest, EscapeControlWAndTheWindowManagerCloseItWithoutACommit) {
    struct Row {
        const char* name;
        std::function<void(SettingsWindow&)> close;
    };
    // Three ways to close: Escape and Ctrl+W sent to the focused field, and close() as the window
    // manager would.
    const Row rows[] = {
        {"Escape", [](SettingsWindow& w) { QTest::keyClick(w.focusWidget(), Qt::Key_Escape); }},
        {"Ctrl+W",
         [](SettingsWindow& w) { QTest::keyClick(w.focusWidget(), Qt::Key_W, Qt::ControlModifier); }},
        {"window manager", [](SettingsWindow& w) { w.close(); }},
    };
    open();
    // The window is shown and activated again for each row. The calls are checked as a whole, so a
    // commit from any earlier row would also fail every later one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window->show();
        activate();
        type(Field::port, QStringLiteral("2525"));
        row.close(*window);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(model.calls.empty());
    }
}

// One reset row: how the model and user defaults differ before opening, whether the listeners run,
// and the calls the reset must record.
struct ResetCase {
    std::string name;
    std::function<void(testing::FakeSettingsModel&, UserDefaults&)> before;
    bool running;
    Calls calls;
};

void PrintTo(const ResetCase& row, std::ostream* out) {
    *out << row.name;
}

// Derives from SettingsWindowTest so rows can use its button and checkBox lookups.
class SettingsWindowReset : public SettingsWindowTest, public ::testing::WithParamInterface<ResetCase> {};

// Reset brings the server configuration and the sound, decoding and link preferences back to their
// defaults, and leaves the reminder in user defaults as it was.
TEST_P(SettingsWindowReset, RestoresDefaultsAndKeepsTheReminder) {
    const ResetCase& row = GetParam();
    row.before(model, defaults);
    model.running = row.running;
    open();
    button("resetButton")->click();
    QCoreApplication::processEvents();

    // ServerConfiguration() has no token, so this also proves the token in force was dropped.
    EXPECT_EQ(model.configuration(), ServerConfiguration());
    EXPECT_TRUE(model.playSound);
    EXPECT_FALSE(model.decodeQuotedPrintable);
    EXPECT_EQ(model.links, LinkOpenBehavior::defaultBrowser);
    EXPECT_TRUE(checkBox("soundSwitch")->isChecked());
    EXPECT_FALSE(checkBox("decodeSwitch")->isChecked());
    EXPECT_EQ(field(Field::port)->text(), QStringLiteral("1025"));
    // The reminder is not part of a reset.
    EXPECT_EQ(defaults.boolean(MainWindow::suppressInstallLocationNoticeKey), std::optional<bool>(true));
    EXPECT_FALSE(checkBox("reminderSwitch")->isChecked());
    // Only a changed server configuration costs a save and restart; preference changes alone
    // record nothing.
    EXPECT_EQ(model.calls, row.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsWindowReset,
    ::testing::Values(ResetCase{"AlreadyDefaultRestartsNothing",
                                [](testing::FakeSettingsModel& m, UserDefaults& d) {
                                    // Only preferences differ here, so the configuration is
                                    // already default and the reset records no call.
                                    m.playSound = false;
                                    m.decodeQuotedPrintable = true;
                                    m.links = LinkOpenBehavior::inAppBrowser;
                                    d.setBoolean(MainWindow::suppressInstallLocationNoticeKey, true);
                                },
                                true, Calls{}},
                      ResetCase{"DropsTheTokenAndRestarts",
                                [](testing::FakeSettingsModel& m, UserDefaults& d) {
                                    // Port, API address and token all differ, and the listeners
                                    // run, so the reset records save, stop and start.
                                    ServerConfiguration c;
                                    c.port = 2525;
                                    c.apiBindAddress = "0.0.0.0";
                                    c.apiToken = "secret-token";
                                    m.preset(c);
                                    d.setBoolean(MainWindow::suppressInstallLocationNoticeKey, true);
                                },
                                true, Calls{"save", "stop", "start"}}),
    [](const auto& info) { return info.param.name; });

// Sound, decoding, the reminder and the link picker write straight to the model or the user
// defaults, with no commit and no recorded call.
TEST_F(SettingsWindowTest, PreferenceRowsWriteAtOnce) {
    open();
    checkBox("soundSwitch")->click();
    checkBox("decodeSwitch")->click();
    checkBox("reminderSwitch")->click();
    auto* picker = window->findChild<QComboBox*>(QStringLiteral("linkPicker"));
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(1), QStringLiteral("In-App Browser"));
    picker->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // the window listens to is emitted by hand.
    emit picker->activated(1);
    EXPECT_FALSE(model.playSound);
    EXPECT_TRUE(model.decodeQuotedPrintable);
    EXPECT_EQ(model.links, LinkOpenBehavior::inAppBrowser);
    EXPECT_EQ(defaults.boolean(MainWindow::suppressInstallLocationNoticeKey), std::optional<bool>(true));
    EXPECT_TRUE(model.calls.empty());
    // A change made elsewhere shows at once; the reminder, kept in user defaults, when the window
    // is active again.
    model.setPlaySoundOnNewMail(true);
    EXPECT_TRUE(checkBox("soundSwitch")->isChecked());
    // The reminder is changed outside the window; it only refreshes once another window takes
    // activation and this one is activated again.
    defaults.setBoolean(MainWindow::suppressInstallLocationNoticeKey, false);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    activate();
    EXPECT_TRUE(checkBox("reminderSwitch")->isChecked());
}

TEST(SettingsAboutTab, VersionAndCopyrightLines) {
    struct Row {
        std::optional<std::string_view> shortVersion;
        std::optional<std::string_view> build;
        QString line;
    };
    // A missing part shows as a dash, while an empty string shows as nothing, giving "Version
    // (—)" and "Version 1.0 ()".
    for (const Row& row : std::vector<Row>{{std::nullopt, std::nullopt, QStringLiteral("Version — (—)")},
                                           {"1.0", "42", QStringLiteral("Version 1.0 (42)")},
                                           {"", std::nullopt, QStringLiteral("Version  (—)")},
                                           {"1.0", "", QStringLiteral("Version 1.0 ()")}}) {
        EXPECT_EQ(SettingsAboutTab::versionLine(row.shortVersion, row.build), row.line);
    }
    EXPECT_EQ(SettingsAboutTab::copyrightLine(std::string_view(), 2026), QString());
    EXPECT_EQ(SettingsAboutTab::copyrightLine(std::nullopt, 2026),
              QStringLiteral("Copyright © 2026 Tarnwright. All rights reserved."));
}

// The About tab is made current first, since controls on a hidden tab stay disabled either way.
TEST_F(SettingsWindowTest, UpdateButtonFollowsTheSeamAndSaysWhyItIsGreyedOut) {
    open();
    // On its tab: a tab not shown keeps its controls disabled.
    window->tabs()->setCurrentIndex(2);
    QPushButton* check = window->aboutTab()->checkForUpdatesButton();
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(check->isEnabled());
    // Disabled, the button carries its reason both in the tooltip and as its accessible
    // description.
    const QString why = QStringLiteral(
        "Postlark is updated through its package: the system's package manager installs new versions.");
    EXPECT_TRUE(check->toolTip().contains(why)) << check->toolTip().toStdString();
    EXPECT_EQ(check->accessibleDescription(), why);
    int checks = 0;
    window->setCheckForUpdatesAction([&checks] { ++checks; });
    // Once updates can be checked, the button is enabled, loses both texts, and one click runs the
    // action once.
    window->setCanCheckForUpdates(true);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(check->toolTip().isEmpty());
    EXPECT_TRUE(check->accessibleDescription().isEmpty());
    check->click();
    EXPECT_EQ(checks, 1);
}

TEST_F(SettingsWindowTest, InstallLocationTextsPromiseNoSelfUpdate) {
    open();
    // Only the first section titled Install Location is checked. None of its labels may mention
    // updates, and a missing section is reported as a failure.
    for (SettingsSection* section : window->generalColumn()->findChildren<SettingsSection*>()) {
        if (section->titleLabel()->text() != QStringLiteral("Install Location"))
            continue;
        for (const QLabel* label : section->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("update"), Qt::CaseInsensitive))
                << label->text().toStdString();
        return;
    }
    ADD_FAILURE() << "no Install Location section";
}

TEST_F(SettingsWindowTest, ScreenReadersReadEveryValueNotItsCaptionTwice) {
    ServerConfiguration inForce;
    inForce.apiToken = "AbC-_0123456789abcdefghijklmnopq";
    model.preset(inForce);
    open();
    // On the General and About tabs, every accessible label must read what it shows; more than
    // five labels proves the walk found them.
    for (int tab : {0, 2}) {
        SCOPED_TRACE(tab);
        window->tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const std::vector<testing::AccessibleLabel> labels = testing::accessibleLabels(window.get());
        EXPECT_GT(labels.size(), 5u);
        for (const testing::AccessibleLabel& label : labels)
            EXPECT_TRUE(label.readsItsText()) << "shows \"" << label.shown.toStdString() << "\", reads \""
                                              << label.name.toStdString() << "\"";
    }
    // The values of "Connect an agent" are read as themselves, their captions describing them.
    ConnectAnAgentBlock* agent = window->agentBlock();
    const std::tuple<QWidget*, QString, QString> values[] = {
        {agent->baseURLValue(), agent->baseURLValue()->text(), QStringLiteral("Base URL")},
        {agent->mcpURLValue(), agent->mcpURLValue()->text(), QStringLiteral("MCP endpoint")},
        {agent->commandText(), agent->commandText()->value(), QStringLiteral("Registration command")}};
    // Each value is read as its own text; its caption goes to the description and is never read as
    // the name.
    for (const auto& [value, shown, caption] : values) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(value);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), shown);
        EXPECT_NE(node->text(QAccessible::Name), caption);
        EXPECT_EQ(node->text(QAccessible::Description), caption);
    }
    QAccessibleInterface* token =
        QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(QStringLiteral("tokenDisplay")));
    ASSERT_NE(token, nullptr);
    // The token is read whole as its name, with its description naming what it is.
    EXPECT_EQ(token->text(QAccessible::Name), QStringLiteral("AbC-_0123456789abcdefghijklmnopq"));
    EXPECT_EQ(token->text(QAccessible::Description), QStringLiteral("API access token"));
}

TEST_F(SettingsWindowTest, NoHiddenControlIsPressableOnAnyTab) {
    open();
    struct Scene {
        const char* name;
        std::function<void()> arrange;
    };
    // Scenes build on each other in order: the token generated in the second scene is still in
    // force when the later scenes change the address.
    const Scene scenes[] = {
        {"no token", [] {}},
        {"a token on loopback", [&] { button("tokenGenerate")->click(); }},
        {"a token on every address",
         [&] {
             type(Field::apiBindAddress, QStringLiteral("0.0.0.0"));
             pressReturn(Field::apiBindAddress);
         }},
        {"an unusable address", [&] { type(Field::apiBindAddress, QStringLiteral("x@evil.example")); }},
    };
    for (const Scene& scene : scenes) {
        scene.arrange();
        QCoreApplication::processEvents();
        // Every tab is made current in turn, since the faults depend on which controls are
        // actually shown.
        for (int tab = 0; tab < window->tabs()->count(); ++tab) {
            SCOPED_TRACE(std::string(scene.name) + ", tab " + std::to_string(tab));
            window->tabs()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            for (const testing::AccessibleFault& fault : testing::accessibleFaults(window.get()))
                ADD_FAILURE() << fault;
        }
    }
}

TEST_F(SettingsWindowTest, LayoutOfTheGeneralTab) {
    ServerConfiguration inForce;
    inForce.apiBindAddress = "0.0.0.0";
    inForce.apiToken = "AbC-_0123456789abcdefghijklmnopq";
    model.preset(inForce);
    open();
    // The predicate never holds, so this keeps processing events for the whole timeout and lets
    // the layout settle.
    testing::processEventsUntil([] { return false; }, 100);
    EXPECT_GE(window->width(), SettingsWindow::minimumWidth);
    EXPECT_LE(window->width(), SettingsWindow::maximumWidth);
    // The width stays within the window's bounds and the General column stays at most 520 wide.
    EXPECT_LE(window->generalColumn()->width(), 520);
    for (SettingsSection* section : window->generalColumn()->findChildren<SettingsSection*>()) {
        SCOPED_TRACE(section->titleLabel()->text().toStdString());
        std::optional<int> left;
        for (SettingField* row : section->findChildren<SettingField*>()) {
            // Within a section, every field's left edge, mapped into section coordinates, must
            // match the first row's.
            const int x = row->mapTo(section, QPoint(row->fieldLeft(), 0)).x();
            if (!left)
                left = x;
            EXPECT_EQ(x, *left) << row->titleLabel()->text().toStdString();
        }
    }
    EXPECT_TRUE(shown(window->findChild<QWidget*>(QStringLiteral("exposureNotice"))));
    // The command breaks only at its spaces and shows from its first line; the token shows whole.
    WholeWordsText* command = window->agentBlock()->commandText();
    const QTextBlock block = command->document()->firstBlock();
    ASSERT_GT(block.layout()->lineCount(), 1) << "narrow enough to wrap";
    // Every wrapped line after the first must start right after a space, so the command never
    // breaks inside a word.
    for (int line = 1; line < block.layout()->lineCount(); ++line)
        EXPECT_EQ(block.text().at(block.layout()->lineAt(line).textStart() - 1), u' ');
    EXPECT_EQ(command->verticalScrollBar()->value(), 0);
    command->selectAll();
    command->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), command->value()) << "copied as it is, without the joiners";
    // The command area is at least as tall as its laid-out text, and the token area as tall as its
    // width needs.
    EXPECT_GE(command->height(), command->document()->documentLayout()->blockBoundingRect(block).height());
    auto* token = window->findChild<WholeWordsText*>(QStringLiteral("tokenDisplay"));
    EXPECT_EQ(token->value(), QStringLiteral("AbC-_0123456789abcdefghijklmnopq"));
    EXPECT_GE(token->height(), token->heightForWidth(token->width()));
    // Screenshots of the General tab, its column and the About tab are saved for looking over by
    // eye; they assert nothing.
    testing::saveScreenshot(*window, QStringLiteral("settings-general"));
    testing::saveScreenshot(*window->generalColumn(), QStringLiteral("settings-general-column"));
    window->tabs()->setCurrentIndex(2);
    testing::processEventsUntil([] { return false; }, 100);
    testing::saveScreenshot(*window, QStringLiteral("settings-about"));
}

} // namespace
} // namespace postlark

// MainWindowToolbarTest.cpp - the server button's states, the appearance menu and the other toolbar items.
#include "WindowFixture.hpp"

#include "inbox/InboxPreferences.hpp"
#include "inbox/ListenerControl.hpp"
#include "window/MainWindowToolbar.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <ostream>

namespace postlark {
namespace {

// One expected look of the server button for a running/busy pair. `name` labels the case in
// failure output and in the generated test name, and the description texts quote 2525 because that
// is the port the test passes and configures.
struct ServerRow {
    const char* name;
    bool running;
    bool busy;
    QString text;
    QString symbol;
    QColor colour;
    QString toolTip;
    QString accessibleName;
    QString accessibleDescription;
};

// Googletest prints a failing parameter with this overload, so a failure shows only the row's name
// instead of a dump of its QString and QColor fields.
void PrintTo(const ServerRow& row, std::ostream* out) {
    *out << row.name;
}

class ServerButtonTest : public testing::WindowFixture, public ::testing::WithParamInterface<ServerRow> {};

// The look is checked in two places: from the static `serverButtonLook` for every row, and then on
// the real toolbar button for rows that are not busy.
TEST_P(ServerButtonTest, ShowsTheServerStateAndOffersTheOppositeAction) {
    const ServerRow& row = GetParam();
    const auto look = MainWindowToolbar::serverButtonLook(row.running, row.busy, 2525);
    EXPECT_EQ(look.text, row.text);
    EXPECT_EQ(look.symbolName, row.symbol);
    EXPECT_EQ(look.colour, row.colour);
    // A busy button is disabled but keeps the text, symbol and colour of its running state, as the
    // two busy rows show by repeating their non-busy values.
    EXPECT_EQ(look.enabled, !row.busy);
    EXPECT_EQ(look.toolTip, row.toolTip);
    EXPECT_EQ(look.accessibleName, row.accessibleName);
    EXPECT_EQ(look.accessibleDescription, row.accessibleDescription);
    if (row.busy)
        return; // the view model has no way to hold `isBusy` from outside; the look above is what is applied

    // The port is set in the listener's configuration before the running flag is set. The running
    // flag then drives the button, and the settle lets queued updates reach the widget before it
    // is read.
    makeWindow();
    ServerConfiguration configuration = model->configuration();
    configuration.port = 2525;
    model->listener().setConfiguration(configuration);
    model->setIsServerRunning(row.running);
    settle();
    QToolButton* server = window->toolbar()->serverButton();
    EXPECT_EQ(server->text(), row.text);
    EXPECT_EQ(server->property(SymbolIcon::propertyName).toString(), row.symbol);
    EXPECT_EQ(server->palette().color(QPalette::ButtonText), row.colour);
    // The server button shows its text beside the icon, unlike the icon-only items checked below.
    EXPECT_EQ(server->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Only non-busy rows get this far, so the button must be enabled.
    EXPECT_TRUE(server->isEnabled());
    EXPECT_EQ(server->toolTip(), row.toolTip);
    EXPECT_EQ(server->accessibleName(), row.accessibleName);
    EXPECT_EQ(server->accessibleDescription(), row.accessibleDescription);
}

// Each busy row matches its non-busy row in every field, so `look.enabled` is the only value that
// tells them apart. The lambda turns `name` into the test name, for example
// Rows/ServerButtonTest.Stopped/StoppedBusy.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServerButtonTest,
    ::testing::Values(ServerRow{"Stopped", false, false, "Stopped", "play.circle",
                                WindowPalette::systemOrange(), "Start the SMTP capture server",
                                "Start SMTP server", "Begins capturing emails on port 2525"},
                      ServerRow{"Running", true, false, "Running", "power", WindowPalette::systemGreen(),
                                "Stop the SMTP capture server", "Stop SMTP server",
                                "Stops capturing incoming emails"},
                      ServerRow{"StoppedBusy", false, true, "Stopped", "play.circle",
                                WindowPalette::systemOrange(), "Start the SMTP capture server",
                                "Start SMTP server", "Begins capturing emails on port 2525"},
                      ServerRow{"RunningBusy", true, true, "Running", "power", WindowPalette::systemGreen(),
                                "Stop the SMTP capture server", "Stop SMTP server",
                                "Stops capturing incoming emails"}),
    [](const ::testing::TestParamInfo<ServerRow>& info) { return std::string(info.param.name); });

using MainWindowToolbarTest = testing::WindowFixture;

// Refresh, appearance and settings are icon-only buttons. Each has an accessible name, a symbol
// and a tooltip that is not empty.
TEST_F(MainWindowToolbarTest, OtherItemsAreNamedIconButtons) {
    makeWindow();
    MainWindowToolbar* toolbar = window->toolbar();
    struct Item {
        QToolButton* button;
        const char* accessibleName;
        const char* symbol;
    };
    for (const Item& item :
         {Item{toolbar->refreshButton(), "Refresh mailboxes", "arrow.clockwise"},
          Item{toolbar->appearanceButton(), "Email preview appearance", "circle.lefthalf.filled"},
          Item{toolbar->settingsButton(), "Open settings", "gearshape"}}) {
        // Labels any failure in the loop with the item it was checking.
        SCOPED_TRACE(item.accessibleName);
        EXPECT_EQ(item.button->accessibleName(), QString::fromLatin1(item.accessibleName));
        EXPECT_EQ(item.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(item.button->property(SymbolIcon::propertyName).toString(),
                  QString::fromLatin1(item.symbol));
        EXPECT_FALSE(item.button->toolTip().isEmpty());
    }
    EXPECT_EQ(toolbar->refreshButton()->toolTip(), QStringLiteral("Reload messages from storage"));
    EXPECT_EQ(toolbar->refreshButton()->accessibleDescription(),
              QStringLiteral("Reloads all messages from disk storage"));
    EXPECT_EQ(toolbar->settingsButton()->toolTip(), QStringLiteral("Open Postlark settings"));
    // The toolbar cannot be dragged to another place.
    EXPECT_FALSE(toolbar->isMovable());

    // The settings click reaches the fixture's `settingsOpened` counter exactly once.
    toolbar->settingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);
}

// Refresh reads the disk: a mailbox another program wrote into the store shows in the window.
TEST_F(MainWindowToolbarTest, RefreshButtonReadsTheDisk) {
    makeWindow();
    // The message is written by a separate EmailStorage on the same root path, so the window's
    // model is not told about the new mailbox "copied".
    const MessagePtr copied =
        EmailStorage(storage().rootPath()).store("Subject: copied in\r\n\r\nbody\r\n", "", {}, "copied");
    // The reload runs asynchronously, so the check below polls until the list holds exactly the
    // copied message.
    window->toolbar()->refreshButton()->click();
    // The list shows it (which row the window then highlights is the selection's business).
    ASSERT_TRUE(processEventsUntil([&] {
        return model->currentMessages().size() == 1 && model->currentMessages()[0]->id == copied->id;
    }));
    // The copied mailbox is the only one, which shows the store had none before.
    ASSERT_EQ(model->mailboxes().size(), 1u);
    EXPECT_EQ(model->mailboxes()[0].name, "copied");
}

TEST_F(MainWindowToolbarTest, AppearanceMenuSetsAndFollowsTheTheme) {
    makeWindow();
    MainWindowToolbar* toolbar = window->toolbar();
    QToolButton* button = toolbar->appearanceButton();
    QMenu* menu = toolbar->appearanceMenu();
    // With InstantPopup, a click opens the menu at once rather than triggering a default action.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    // Four actions: the titled separator first, followed by the theme actions, which are reached
    // through `themeAction`.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions().front()->isSeparator());
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Email Appearance"));
    EXPECT_EQ(toolbar->themeAction(EmailContentTheme::automatic)->toolTip(),
              QStringLiteral("Preview emails in the system appearance"));
    // A fresh preferences store starts on the automatic theme.
    EXPECT_TRUE(toolbar->themeAction(EmailContentTheme::automatic)->isChecked());

    // Triggering the menu action updates the model and the stored preference at once, before any
    // settle. The button's symbol, tooltip and description are only checked after the settle.
    toolbar->themeAction(EmailContentTheme::dark)->trigger();
    EXPECT_EQ(model->contentTheme(), EmailContentTheme::dark);
    EXPECT_EQ(defaults.string(InboxPreferences::contentThemeDefaultsKey), "dark");
    settle();
    EXPECT_EQ(button->property(SymbolIcon::propertyName).toString(), QStringLiteral("moon"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Preview emails in Dark Mode"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Dark"));

    // The theme is changed through the preferences rather than the menu. The menu's check marks
    // and the button must follow that change too.
    model->preferences().setContentTheme(EmailContentTheme::light);
    settle();
    EXPECT_TRUE(toolbar->themeAction(EmailContentTheme::light)->isChecked()) << "set elsewhere, shown here";
    EXPECT_FALSE(toolbar->themeAction(EmailContentTheme::dark)->isChecked());
    // The button takes the light action's own symbol, which is why both read "sun.max".
    EXPECT_EQ(button->property(SymbolIcon::propertyName).toString(), QStringLiteral("sun.max"));
    EXPECT_EQ(toolbar->themeAction(EmailContentTheme::light)->property(SymbolIcon::propertyName).toString(),
              QStringLiteral("sun.max"));
}

} // namespace
} // namespace postlark

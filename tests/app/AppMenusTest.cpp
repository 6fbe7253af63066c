// AppMenusTest.cpp - the menu items' states over selections, and what their keys do in the main window.
#include "app/AppMenus.hpp"

#include "app/UpdaterController.hpp"
#include "inbox/MessageOperations.hpp"
#include "shell/UpdateCheckBridge.hpp"
#include "support/FakeUpdater.hpp"
#include "support/TamberTestSupport.hpp"
#include "window/ColumnSearchField.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListView.hpp"
#include "window/WindowFixture.hpp"

#include "TamberApps/AppsCatalog.hpp"

#include "platform/SharedTaskPool.hpp"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace postlark {
namespace {

using Item = AppMenus::Item;

// Checks the application menus against a live main window: which items are enabled for a given
// mailbox, selection, busy and server state, and what their keys and triggers do. The Menus
// fixture builds a window, an UpdaterController over a FakeUpdater and an AppMenus. Each
// application command is a lambda that counts its calls in `commands` by name. SetUp attaches the
// menus to the window and waits until the window is active, so key presses reach its shortcuts.
// The tests then drive the shared model, press keys through `press`, and read back action states,
// the model and the message store.
class Menus : public testing::WindowFixture {
protected:
    // The window must exist before the menus, because attachTo needs it, and the model it holds is
    // what AppMenus observes.
    void SetUp() override {
        MainWindow& shown = makeWindow();
        controller = std::make_unique<UpdaterController>(updater, std::nullopt, bridge);
        // Each of the six commands only bumps its own counter, so KeysReachTheApplicationCommands
        // can check that each key fired exactly one command.
        menus = std::make_unique<AppMenus>(
            *model, *controller, catalog, workspace,
            AppMenus::Commands{[this] { ++commands["newWindow"]; }, [this] { ++commands["closeWindow"]; },
                               [this] { ++commands["quit"]; }, [this] { ++commands["settings"]; },
                               [this] { ++commands["about"]; }, [this] { ++commands["whatsNew"]; }});
        menus->attachTo(shown);
        shown.show();
        // Application shortcuts only fire in the active window, so SetUp stops the test here if
        // the window never becomes active.
        QApplication::setActiveWindow(&shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    }
    // Drops the menus while the window and model from the base fixture still exist, since AppMenus
    // holds references to them.
    void TearDown() override { menus.reset(); }

    QAction* action(Item item) const { return menus->action(item); }
    // Relies on the window's list column being a MessageListColumn; the cast is unchecked.
    MessageListColumn* listColumn() const { return static_cast<MessageListColumn*>(window->listColumn()); }

    /// Presses the keys in the window, where the focused widget gets them first.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Falls back to the window itself when nothing has focus, so the key still reaches the
        // window's shortcuts.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    /// Stores messages in "inbox" and loads them.
    std::vector<MessagePtr> storeInbox(int count) {
        std::vector<MessagePtr> stored;
        // The minute is "0" followed by i, so the dates stay valid only for counts up to 10. For
        // example, i = 3 gives "10:03:00".
        for (int i = 0; i < count; ++i)
            stored.push_back(storeMessage("inbox", "Message " + std::to_string(i),
                                          "Mon, 1 Jan 2024 10:0" + std::to_string(i) + ":00 +0000"));
        // The refresh is awaited so the stored messages are in the model before the mailbox is
        // selected and the list fills.
        await(model->refresh());
        model->setSelectedMailboxID("inbox");
        settle();
        return stored;
    }

    // Shared with the controller, so the tests can make it report whether an update check may
    // start.
    std::shared_ptr<testing::FakeUpdater> updater = std::make_shared<testing::FakeUpdater>();
    UpdateCheckBridge bridge;
    std::unique_ptr<UpdaterController> controller;
    tamber::AppsCatalog catalog{{testing::inlinePool(), {}}};
    std::map<std::string, int> commands;
    std::unique_ptr<AppMenus> menus;
};

// One message in a row's mailbox: its key, whether it is read, and whether it carries the tag "t".
struct Listed {
    const char* key;
    bool isRead = false;
    bool tagged = false;
};
/// The items a row expects enabled; every other one named here is disabled.
struct EnabledItems {
    bool deleteMessages = false;
    bool restoreFromTrash = false;
    bool markAsRead = false;
    bool markAsUnread = false;
    bool emptyTrash = false;
    bool viewModes = false;
    bool toggleServer = false;
};
// Describes one table row: the mailboxes and their messages, what the list shows, what is
// selected, and the busy and server state. Together these fix the expected menu states.
struct SelectionRow {
    const char* name;
    std::vector<std::pair<std::string, std::vector<Listed>>> mailboxes;
    /// A mailbox name, or "tag:" and a tag.
    std::string scope;
    /// Every listed message selected in the list, or none.
    bool selectAll = false;
    bool busy = false;
    bool running = false;
    EnabledItems enabled;
};
void PrintTo(const SelectionRow& row, std::ostream* out) {
    *out << row.name;
}

class MenuStates : public Menus, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(MenuStates, FollowTheSelectionAndTheServerState) {
    const SelectionRow& row = GetParam();
    std::map<std::string, MessagePtr> byKey;
    std::vector<Mailbox> mailboxes;
    // Builds every mailbox from its listed messages. Each message is made with record at the fixed
    // value 1000 and gets the tag "t" only when marked tagged. Messages are also indexed by key so
    // the selection size can be checked.
    for (const auto& [name, listed] : row.mailboxes) {
        Mailbox mailbox{name, {}};
        for (const Listed& each : listed) {
            MessagePtr message =
                record(name, each.key, 1000, each.isRead,
                       each.tagged ? std::vector<std::string>{"t"} : std::vector<std::string>{});
            byKey[each.key] = message;
            mailbox.messages.push_back(message);
        }
        mailboxes.push_back(std::move(mailbox));
    }
    model->setMailboxes(std::move(mailboxes));
    // "tag:t" drops its four-character prefix to select the tag "t". The tag count is set to the
    // number of all listed messages.
    if (row.scope.starts_with("tag:")) {
        model->setTagCounts({{row.scope.substr(4), static_cast<std::int64_t>(byKey.size())}});
        model->selectTag(row.scope.substr(4));
    } else {
        model->setSelectedMailboxID(row.scope);
    }
    settle();
    if (row.selectAll) {
        listColumn()->listView()->selectAll();
        settle();
        // Confirms that select-all took every listed message, so the expected states rest on the
        // full selection.
        ASSERT_EQ(model->selectedMessages().size(), byKey.size());
    }
    model->setIsServerRunning(row.running);

    // A store action holds the busy mark while every pool thread is taken.
    std::atomic<bool> release{false};
    if (row.busy) {
        for (int i = 0; i < 256; ++i)
            asio::post(sharedTaskPool(), [&release] {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        model->operations().emptyTrash();
        ASSERT_TRUE(model->isBusy());
    }
    settle();

    const EnabledItems& enabled = row.enabled;
    EXPECT_EQ(action(Item::deleteMessages)->isEnabled(), enabled.deleteMessages);
    EXPECT_EQ(action(Item::restoreFromTrash)->isEnabled(), enabled.restoreFromTrash);
    EXPECT_EQ(action(Item::markAsRead)->isEnabled(), enabled.markAsRead);
    EXPECT_EQ(action(Item::markAsUnread)->isEnabled(), enabled.markAsUnread);
    // Refresh, find, settings, about and What's New are enabled in every row. Check for Updates
    // stays disabled because the fake updater has not yet reported that a check may start.
    EXPECT_TRUE(action(Item::refresh)->isEnabled());
    EXPECT_EQ(action(Item::emptyTrash)->isEnabled(), enabled.emptyTrash);
    for (MessageViewMode mode : allMessageViewModes) {
        EXPECT_EQ(menus->viewModeAction(mode)->isEnabled(), enabled.viewModes) << rawValue(mode);
        // The view mode is never changed here, so only the html mode is checked in every row.
        EXPECT_EQ(menus->viewModeAction(mode)->isChecked(), mode == MessageViewMode::html) << rawValue(mode);
    }
    EXPECT_EQ(action(Item::toggleServer)->isEnabled(), enabled.toggleServer);
    EXPECT_EQ(action(Item::toggleServer)->text(), row.running ? "Stop Server" : "Start Server");
    EXPECT_TRUE(action(Item::find)->isEnabled());
    EXPECT_TRUE(action(Item::settings)->isEnabled());
    EXPECT_TRUE(action(Item::about)->isEnabled());
    EXPECT_TRUE(action(Item::whatsNew)->isEnabled());
    EXPECT_FALSE(action(Item::checkForUpdates)->isEnabled());

    // Lets the blocking tasks end, then waits for the queued emptyTrash to clear the busy mark
    // before the test ends.
    release = true;
    EXPECT_TRUE(processEventsUntil([&] { return !model->isBusy(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Selections, MenuStates,
    ::testing::Values(
        SelectionRow{.name = "EmptyList",
                     .mailboxes = {{"inbox", {}}},
                     .scope = "inbox",
                     .enabled = {.toggleServer = true}},
        SelectionRow{
            .name = "NoneSelectedActsOnTheFirst",
            .mailboxes = {{"inbox", {{.key = "a"}, {.key = "b", .isRead = true}}}},
            .scope = "inbox",
            .enabled = {.deleteMessages = true, .markAsRead = true, .viewModes = true, .toggleServer = true}},
        SelectionRow{
            .name = "TwoUnread",
            .mailboxes = {{"inbox", {{.key = "a"}, {.key = "b"}}}},
            .scope = "inbox",
            .selectAll = true,
            .enabled = {.deleteMessages = true, .markAsRead = true, .viewModes = true, .toggleServer = true}},
        SelectionRow{.name = "ReadAndUnread",
                     .mailboxes = {{"inbox", {{.key = "a"}, {.key = "b", .isRead = true}}}},
                     .scope = "inbox",
                     .selectAll = true,
                     .enabled = {.deleteMessages = true,
                                 .markAsRead = true,
                                 .markAsUnread = true,
                                 .viewModes = true,
                                 .toggleServer = true}},
        SelectionRow{.name = "TrashAndNot",
                     .mailboxes = {{"inbox", {{.key = "a", .tagged = true}}},
                                   {".Trash", {{.key = "t", .isRead = true, .tagged = true}}}},
                     .scope = "tag:t",
                     .selectAll = true,
                     .enabled = {.deleteMessages = true,
                                 .restoreFromTrash = true,
                                 .markAsRead = true,
                                 .markAsUnread = true,
                                 .emptyTrash = true,
                                 .viewModes = true,
                                 .toggleServer = true}},
        SelectionRow{.name = "EmptyTrashMailbox",
                     .mailboxes = {{"inbox", {{.key = "a", .isRead = true}}}, {".Trash", {}}},
                     .scope = "inbox",
                     .enabled = {.deleteMessages = true,
                                 .markAsUnread = true,
                                 .viewModes = true,
                                 .toggleServer = true}},
        SelectionRow{.name = "Busy",
                     .mailboxes = {{"inbox", {{.key = "a", .isRead = true}}}},
                     .scope = "inbox",
                     .busy = true,
                     .enabled = {.deleteMessages = true, .markAsUnread = true, .viewModes = true}},
        SelectionRow{.name = "Running",
                     .mailboxes = {{"inbox", {{.key = "a", .isRead = true}}}},
                     .scope = "inbox",
                     .running = true,
                     .enabled = {.deleteMessages = true,
                                 .markAsUnread = true,
                                 .viewModes = true,
                                 .toggleServer = true}}),
    [](const ::testing::TestParamInfo<SelectionRow>& info) { return std::string(info.param.name); });

// Pressing Ctrl+3 a second time keeps the headers mode and does not toggle back. The check marks
// follow the mode each time.
TEST_F(Menus, ControlThreeTwiceKeepsHeaders) {
    storeInbox(1);
    listColumn()->listView()->setFocus();
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_3, Qt::ControlModifier);
        EXPECT_EQ(model->viewMode(), MessageViewMode::headers);
        EXPECT_TRUE(menus->viewModeAction(MessageViewMode::headers)->isChecked());
        EXPECT_FALSE(menus->viewModeAction(MessageViewMode::html)->isChecked());
    }
}

TEST_F(Menus, ADisabledItemsKeyDoesNothing) {
    // An empty inbox leaves delete and the raw view mode disabled, which both asserts below
    // require.
    model->setSelectedMailboxID("inbox");
    settle();
    ASSERT_FALSE(action(Item::deleteMessages)->isEnabled());
    ASSERT_FALSE(menus->viewModeAction(MessageViewMode::raw)->isEnabled());
    QSignalSpy deletes(action(Item::deleteMessages), &QAction::triggered);
    // Ctrl+Backspace and Ctrl+4 are the keys of those two disabled items. Neither fires, and the
    // view mode stays html.
    press(Qt::Key_Backspace, Qt::ControlModifier);
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(deletes.count(), 0);
    EXPECT_EQ(model->viewMode(), MessageViewMode::html);
}

TEST_F(Menus, ControlBackspaceDeletesTheMessageFromTheListAndAWordInTheSearchField) {
    const std::vector<MessagePtr> stored = storeInbox(2);
    ColumnSearchField* field = listColumn()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "hello world");
    // With the search field focused, Ctrl+Backspace deletes the word before the cursor as editing
    // does, rather than deleting a message.
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "hello ");
    // Waits a while before reading the store, so a delete that had been wrongly triggered would
    // have moved a message by now.
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(this->stored(stored[0])->folder, "inbox");
    EXPECT_EQ(this->stored(stored[1])->folder, "inbox");

    // Clears the search in both the field and the model, so the list shows every message again.
    field->clear();
    model->setSearchText("");
    settle();
    listColumn()->listView()->setFocus();
    const MessagePtr shown = model->selectedMessage();
    ASSERT_NE(shown, nullptr);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    // With the list focused, the same key moves the shown message to .Trash.
    EXPECT_TRUE(processEventsUntil([&] { return this->stored(shown)->folder == ".Trash"; }));
}

TEST_F(Menus, RestoreActsOnlyOnTheMessagesInTheTrash) {
    const std::vector<MessagePtr> stored = storeInbox(2);
    // Only the second message goes to the trash. Both are then tagged "t", so the tag scope lists
    // one message in the trash and one not.
    storage().moveToTrash(*stored[1]);
    for (const MessagePtr& each : stored)
        storage().addTags(*this->stored(each), {"t"});
    // A fresh refresh makes the model see the move and the tags before the tag is selected.
    await(model->refresh());
    model->selectTag("t");
    settle();
    listColumn()->listView()->selectAll();
    settle();
    ASSERT_EQ(model->selectedMessages().size(), 2u);
    ASSERT_TRUE(action(Item::restoreFromTrash)->isEnabled());
    // Ctrl+Shift+R restores the trashed message to the inbox and leaves the other where it was.
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(processEventsUntil([&] { return this->stored(stored[1])->folder == "inbox"; }));
    EXPECT_EQ(this->stored(stored[0])->folder, "inbox");
}

// The edit items are enabled while a text field has focus and act on it. Select All then Delete
// empties the field. When the list takes focus, all seven items are disabled again.
TEST_F(Menus, TextItemsFollowTheFocusedField) {
    storeInbox(1);
    ColumnSearchField* field = listColumn()->searchField();
    field->setFocus();
    settle();
    for (Item item :
         {Item::undo, Item::redo, Item::cut, Item::copy, Item::paste, Item::deleteText, Item::selectAll})
        EXPECT_TRUE(action(item)->isEnabled()) << action(item)->text().toStdString();
    QTest::keyClicks(field, "abc");
    action(Item::selectAll)->trigger();
    EXPECT_EQ(field->selectedText(), "abc");
    action(Item::deleteText)->trigger();
    EXPECT_EQ(field->text(), "");

    listColumn()->listView()->setFocus();
    settle();
    for (Item item :
         {Item::undo, Item::redo, Item::cut, Item::copy, Item::paste, Item::deleteText, Item::selectAll})
        EXPECT_FALSE(action(item)->isEnabled()) << action(item)->text().toStdString();
}

TEST_F(Menus, UpdaterReportsReachTheMenuItemAndAGreyedItemSaysWhy) {
    QAction* check = action(Item::checkForUpdates);
    // The menu holding Check for Updates is found by its actions, not by title, and it must show
    // tooltips.
    const auto menus = window->findChildren<QMenu*>();
    const auto help = std::find_if(menus.begin(), menus.end(),
                                   [&](const QMenu* menu) { return menu->actions().contains(check); });
    ASSERT_NE(help, menus.end());
    EXPECT_TRUE((*help)->toolTipsVisible());
    // What the pointer and a screen reader are told about the item.
    const auto told = [&] {
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(*help);
        QAccessibleInterface* item = menu->child(static_cast<int>((*help)->actions().indexOf(check)));
        EXPECT_EQ(item->text(QAccessible::Name), check->text());
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->state().disabled, !check->isEnabled());
        return std::pair{check->toolTip(), item->text(QAccessible::Description)};
    };
    // While no check can start, both the tooltip and the accessible description give this note.
    const QString why = UpdateCheckBridge::packageUpdatesNote();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(told(), std::pair(why, why));
    // Once the updater reports that a check may start, the item is enabled, the note leaves the
    // tooltip and the description empties. Triggering the item starts exactly one check.
    updater->report(true);
    settle();
    EXPECT_TRUE(check->isEnabled());
    const auto [toolTip, description] = told();
    EXPECT_NE(toolTip, why) << "no explanation while a check can start";
    EXPECT_TRUE(description.isEmpty());
    check->trigger();
    EXPECT_EQ(updater->checks, 1);
    // Reporting false greys the item again and brings the note back in both places.
    updater->report(false);
    settle();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(told(), std::pair(why, why));
}

TEST_F(Menus, KeysReachTheApplicationCommands) {
    listColumn()->listView()->setFocus();
    // Ctrl+N, Ctrl+W, Ctrl+Q and Ctrl+, reach the new window, close window, quit and settings
    // commands once each.
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_W, Qt::ControlModifier);
    press(Qt::Key_Q, Qt::ControlModifier);
    press(Qt::Key_Comma, Qt::ControlModifier);
    const std::int64_t focusRequests = model->searchFocusRequestID();
    // Ctrl+F does not call a command. It raises the model's search focus request counter by one.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(model->searchFocusRequestID(), focusRequests + 1);
    // F1 opens a link through the fake workspace. About and What's New are triggered directly, and
    // the map checks that each command ran exactly once.
    press(Qt::Key_F1, Qt::NoModifier);
    action(Item::about)->trigger();
    action(Item::whatsNew)->trigger();
    EXPECT_EQ(commands, (std::map<std::string, int>{{"about", 1},
                                                    {"closeWindow", 1},
                                                    {"newWindow", 1},
                                                    {"quit", 1},
                                                    {"settings", 1},
                                                    {"whatsNew", 1}}));
    ASSERT_EQ(workspace.openedURLs.size(), 1u);
    EXPECT_TRUE(workspace.openedURLs[0].ends_with("/#contact")) << workspace.openedURLs[0];
}

// The Refresh item reads the disk, as the toolbar's button does: a message folder removed by hand goes.
TEST_F(Menus, RefreshReadsTheDisk) {
    const std::vector<MessagePtr> stored = storeInbox(2);
    // Removes the first message's folder on disk, found as the parent of its raw file, without
    // telling the model.
    std::filesystem::remove_all(model->backend().storage().rawPath(*stored[0]).parent_path());
    listColumn()->listView()->setFocus();
    press(Qt::Key_R, Qt::ControlModifier);
    // Waits until the inbox holds one message and checks that the survivor is the second one
    // stored.
    ASSERT_TRUE(processEventsUntil([&] { return model->mailboxes().at(0).messages.size() == 1; }));
    EXPECT_EQ(model->mailboxes()[0].messages[0]->id, stored[1]->id);
}

TEST_F(Menus, EveryWindowGetsItsOwnMenusOverTheSameActions) {
    const QList<QAction*> menusOfWindow = window->menuBar()->actions();
    QStringList titles;
    for (QAction* menu : menusOfWindow)
        titles << menu->text();
    // Each window gets five menus in this order, and the Message menu sits at index 2.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Message", "&Server", "&Help"}));
    MainWindow other(*model, MainWindow::Services{clipboard, defaults, {}, nullptr, {}});
    // Attaching to a second window builds new QMenu objects but puts the same QAction objects in
    // them. That is why the other window's first Message item is the one the fixture reads.
    menus->attachTo(other);
    EXPECT_EQ(other.menuBar()->actions().size(), 5);
    EXPECT_NE(other.menuBar()->actions()[2]->menu(), menusOfWindow[2]->menu());
    EXPECT_EQ(other.menuBar()->actions()[2]->menu()->actions()[0], action(Item::deleteMessages));
}

} // namespace
} // namespace postlark

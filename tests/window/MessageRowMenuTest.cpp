// MessageRowMenuTest.cpp - the row menu: targets, enabled items, copies, restore and confirmation, files.
#include "MessageListFixture.hpp"

#include "inbox/ListScope.hpp"
#include "window/MessageRowMenu.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace postlark::testing {
namespace {

// Opens the row menu on the fixture's column and reads its items, the status text and the stored
// folders. The fixture provides column, model, storage() and settle().
class MessageRowMenuTest : public MessageListFixture {
protected:
    // Finds an action by its object name. A failure is recorded that names the missing item.
    QAction* item(MessageRowMenu& menu, const char* name) {
        QAction* found = menu.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Separators appear as "-", so an order comparison also checks how the items are grouped.
    std::vector<std::string> itemNames(MessageRowMenu& menu) {
        std::vector<std::string> names;
        for (QAction* action : menu.actions())
            names.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
        return names;
    }
    // Maps the message to its shown row, or -1 if it is not shown, and opens the menu there at a
    // fixed point.
    MessageRowMenu& menuFor(const MessagePtr& message) {
        MessageRowMenu* menu = column->openRowMenu(rows().row(message->id).value_or(-1), QPoint(10, 10));
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
    // Closes any open menu, then settles so that work queued by triggered items runs.
    void closeMenu() {
        if (MessageRowMenu* menu = column->rowMenu())
            menu->close();
        settle();
    }
    std::string status() { return model->statusMessage().value_or("<none>"); }
    // Rereads the record from storage. An empty string means the message is no longer stored.
    std::string folderOf(const MessagePtr& message) {
        MessagePtr now = storage().message(message->id);
        return now ? now->folder : "";
    }
};

TEST_F(MessageRowMenuTest, TargetsFollowTheClickedRowAndTheSelectionStays) {
    std::vector<MessagePtr> list = records("Inbox", 5);
    const MessagePtr hidden = records("Other", 1).front();
    showColumn({Mailbox{"Inbox", list}, Mailbox{"Other", {hidden}}});
    struct Row {
        std::string name;
        std::set<UUID> selected;
        int clicked;
        std::vector<int> targets;
    };
    // A click inside the selection targets every selected row that is shown, in row order. A click
    // outside it targets only the clicked row. A selected message in another mailbox is never a
    // target.
    const std::vector<Row> cases = {
        {"clicked inside three", {list[0]->id, list[2]->id, list[3]->id}, 2, {0, 2, 3}},
        {"clicked beside three", {list[0]->id, list[2]->id, list[3]->id}, 4, {4}},
        {"the one selected", {list[1]->id}, 1, {1}},
        {"selected but not shown", {list[1]->id, hidden->id}, 1, {1}},
        {"nothing selected", {}, 3, {3}},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        model->setSelectedMessageIDs(row.selected);
        settle();
        // Taken before opening the menu, to show that neither the menu nor its closing changes the
        // selection or the focus.
        const std::set<UUID> before = model->selectedMessageIDs();
        const std::optional<UUID> focusedBefore = model->selectedMessageID();
        MessageRowMenu& menu = menuFor(list[std::size_t(row.clicked)]);
        std::vector<UUID> expected, actual;
        for (int i : row.targets)
            expected.push_back(list[std::size_t(i)]->id);
        for (const MessagePtr& target : menu.targets())
            actual.push_back(target->id);
        EXPECT_EQ(actual, expected);
        // Items that act on one message are enabled only when there is exactly one target. The
        // bulk items are enabled for any number of targets.
        const bool single = row.targets.size() == 1;
        for (const char* name :
             {"copySenderAddress", "copySubject", "copyMessageSource", "showInFileManager", "openInMailApp"})
            EXPECT_EQ(item(menu, name)->isEnabled(), single) << name;
        for (const char* name : {"moveToTrash", "markUnread", "markRead"})
            EXPECT_TRUE(item(menu, name)->isEnabled()) << name;
        closeMenu();
        EXPECT_EQ(model->selectedMessageIDs(), before);
        EXPECT_EQ(model->selectedMessageID(), focusedBefore);
    }

    // A secondary click asks for the menu of the row under the pointer and selects nothing.
    model->setSelectedMessageIDs({list[0]->id});
    settle();
    QSignalSpy requests(&view(), &MessageListView::rowMenuRequested);
    const int clicked = rows().row(list[3]->id).value_or(-1);
    // QTest hands mouse events straight to the widget, so the menu event the window would add after
    // the press is sent here.
    const QPoint at = rowRect(clicked).center();
    // The click is followed by an explicit context-menu event, because the test drives the widget
    // directly.
    QTest::mouseClick(view().viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(view().viewport(), &menuEvent);
    settle();
    ASSERT_EQ(requests.size(), 1);
    // The request carries the index of the row under the pointer.
    EXPECT_EQ(requests.front().front().toInt(), clicked);
    closeMenu();
    EXPECT_EQ(model->selectedMessageIDs(), std::set<UUID>{list[0]->id});
}

// Outside the trash the menu opens with "Move to Trash". In the trash, Restore and Delete
// Permanently take its place, and the rest of the menu is the same.
TEST_F(MessageRowMenuTest, ItemsInOrderAndTheTrashGroup) {
    std::vector<MessagePtr> list = records("Inbox", 1);
    std::vector<MessagePtr> trash = records(".Trash", 1);
    showColumn({Mailbox{"Inbox", list}, Mailbox{".Trash", trash}});
    const std::vector<std::string> tail = {"-",
                                           "markUnread",
                                           "markRead",
                                           "-",
                                           "copySenderAddress",
                                           "copySubject",
                                           "copyMessageSource",
                                           "-",
                                           "showInFileManager",
                                           "openInMailApp"};
    std::vector<std::string> outside = {"moveToTrash"};
    outside.insert(outside.end(), tail.begin(), tail.end());
    EXPECT_EQ(itemNames(menuFor(list[0])), outside);
    EXPECT_EQ(item(*column->rowMenu(), "moveToTrash")->text(), QStringLiteral("Move to Trash"));
    closeMenu();
    model->setSelectedMailboxID(".Trash");
    settle();
    std::vector<std::string> inTrash = {"restore", "deletePermanently"};
    inTrash.insert(inTrash.end(), tail.begin(), tail.end());
    EXPECT_EQ(itemNames(menuFor(trash[0])), inTrash);
    closeMenu();
}

// Each copy records "clear" before "set". The sender copy keeps only the address from "Ann <…>",
// and the empty subject is set as empty text.
TEST_F(MessageRowMenuTest, CopiesClearTheClipboardFirst) {
    std::vector<MessagePtr> list = records("Inbox", 1, [](EmailMessage& m, int) {
        m.headers = {{"From", "Ann <ann@example.com>"}};
        m.subject.clear();
    });
    showColumn({Mailbox{"Inbox", list}});
    item(menuFor(list[0]), "copySenderAddress")->trigger();
    item(*column->rowMenu(), "copySubject")->trigger();
    closeMenu();
    EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"clear", "set:ann@example.com", "clear", "set:"}));
}

/// The menu's actions on a real store, in a tag view across mailboxes.
class MessageRowMenuStoreTest : public MessageRowMenuTest {
protected:
    // Stores four messages tagged "t", two in each mailbox, and moves one from each into the
    // trash. In the tag view all four are shown and all are selected.
    void SetUp() override {
        makeModel();
        const auto put = [&](const std::string& folder, const std::string& subject, bool trash) {
            MessagePtr message = storeMessage(folder, subject, "Mon, 1 Jan 2024 10:00:00 +0000");
            storage().setTags(*message, {"t"});
            if (trash)
                storage().moveToTrash(*storage().message(message->id));
            return storage().message(message->id);
        };
        alpha = put("alpha", "alpha", false);
        beta = put("beta", "beta", false);
        trashedAlpha = put("alpha", "trashed alpha", true);
        trashedBeta = put("beta", "trashed beta", true);
        // The refresh is awaited before the tag is chosen, so that the tag view lists every stored
        // message.
        await(model->refresh());
        model->scope().selectTag("t");
        makeColumn(QSize(380, 900));
        all = {alpha->id, beta->id, trashedAlpha->id, trashedBeta->id};
        model->setSelectedMessageIDs(all);
        settle();
    }

    MessagePtr alpha, beta, trashedAlpha, trashedBeta;
    std::set<UUID> all;
};

// All four rows are targets, but only the two in the trash are restored, each back to the folder
// it came from. The other two stay where they are.
TEST_F(MessageRowMenuStoreTest, RestoreHandsOverOnlyTheTargetsInTheTrash) {
    ASSERT_EQ(model->activeTag(), "t");
    MessageRowMenu& menu = menuFor(trashedAlpha);
    ASSERT_EQ(menu.targets().size(), 4u);
    item(menu, "restore")->trigger();
    closeMenu();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(status(), "Restored 2 emails");
    EXPECT_EQ(folderOf(alpha), "alpha");
    EXPECT_EQ(folderOf(beta), "beta");
    EXPECT_EQ(folderOf(trashedAlpha), "alpha");
    EXPECT_EQ(folderOf(trashedBeta), "beta");
}

TEST_F(MessageRowMenuStoreTest, ConfirmedDeletionSaysWhatHappenedToEach) {
    item(menuFor(trashedBeta), "deletePermanently")->trigger();
    closeMenu();
    ASSERT_TRUE(processEventsUntil([&] { return column->deleteAlert() != nullptr; }));
    // All four staged messages await confirmation before anything changes.
    EXPECT_EQ(model->deleteConfirmationCount(), 4);
    EXPECT_EQ(folderOf(alpha), "alpha"); // nothing before the confirmation
    // Meanwhile a search takes one staged message out of the list; it is still deleted.
    model->setSearchText("trashed");
    settle();
    // After confirmation the two trashed messages are deleted and the other two are moved to the
    // trash. This includes the message the search removed from the list.
    column->deleteAlert()->findChild<QPushButton*>(QStringLiteral("destructive"))->click();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(status(), "Permanently deleted 2 emails and moved 2 to Trash");
    EXPECT_EQ(folderOf(alpha), ".Trash");
    EXPECT_EQ(folderOf(beta), ".Trash");
    EXPECT_EQ(storage().message(trashedAlpha->id), nullptr);
    EXPECT_EQ(storage().message(trashedBeta->id), nullptr);
}

TEST_F(MessageRowMenuStoreTest, FileItemsActOnTheClickedMessageInsideTheStore) {
    // With nothing selected, the clicked row is the only target, so the file items are enabled.
    model->setSelectedMessageIDs({});
    settle();
    item(menuFor(alpha), "showInFileManager")->trigger();
    item(*column->rowMenu(), "openInMailApp")->trigger();
    closeMenu();
    ASSERT_TRUE(processEventsUntil(
        [&] { return workspace.revealed.size() == 1 && workspace.openedFiles.size() == 1; }));
    // The raw message is kept at root/folder/id/raw.eml. The open call receives that file and the
    // reveal call receives its directory, both compared as canonical paths.
    const std::filesystem::path raw = storage().rootPath() / "alpha" / alpha->id.string() / "raw.eml";
    EXPECT_EQ(workspace.openedFiles.front(), std::filesystem::canonical(raw));
    EXPECT_EQ(workspace.revealed.front(), std::filesystem::canonical(raw.parent_path()));

    // A record whose stored path leads out of the store reaches no desktop service.
    const std::filesystem::path outside = folders.path() / "run.desktop";
    std::ofstream(outside) << "[Desktop Entry]\n";
    auto crafted = std::make_shared<EmailMessage>(*alpha);
    // A copy of alpha whose relative path climbs out of the store through "..".
    crafted->rawDataRelativePath = "alpha/../../run.desktop";
    // The copy replaces alpha in the model's mailboxes, so the next menu acts on it.
    model->modifyMailboxes([&](std::vector<Mailbox>& mailboxes) {
        for (Mailbox& mailbox : mailboxes)
            for (MessagePtr& message : mailbox.messages)
                if (message->id == alpha->id)
                    message = crafted;
    });
    settle();
    item(menuFor(crafted), "showInFileManager")->trigger();
    item(*column->rowMenu(), "openInMailApp")->trigger();
    item(*column->rowMenu(), "copyMessageSource")->trigger();
    closeMenu();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    // Neither desktop call adds a request, the copy reports a failure in the status, and the
    // clipboard keeps no text.
    EXPECT_TRUE(status().starts_with("Failed to copy message source: ")) << status();
    EXPECT_EQ(workspace.revealed.size(), 1u);
    EXPECT_EQ(workspace.openedFiles.size(), 1u);
    EXPECT_FALSE(clipboard.text.has_value());
}

} // namespace
} // namespace postlark::testing

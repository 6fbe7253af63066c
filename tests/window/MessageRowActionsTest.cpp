// MessageRowActionsTest.cpp - a row's hover buttons, the list's Delete command and its keyboard menu.
#include "MessageListFixture.hpp"

#include "inbox/MessageOperations.hpp"
#include "window/ColumnSearchField.hpp"
#include "window/MessageRowDelegate.hpp"
#include "window/MessageRowMenu.hpp"

#include <QAction>
#include <QMessageBox>

namespace postlark::testing {
namespace {

using RowButton = MessageRowDelegate::RowButton;

// Each test starts with four unread "inbox" messages in `listed`, in a column 900 pixels tall.
class MessageRowActionsTest : public MessageListFixture {
protected:
    /// Four unread messages stored in "inbox", listed in the shown column.
    void SetUp() override {
        makeModel();
        for (int i = 0; i < 4; ++i)
            listed.push_back(
                storeMessage("inbox", "s" + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000"));
        await(model->refresh());
        model->setSelectedMailboxID("inbox");
        // Opening the mailbox read its first message; start from four unread ones.
        await(model->setReadState(false, model->selectedMailbox()->messages, "unread", std::nullopt));
        model->setStatusMessage(std::nullopt);
        makeColumn(QSize(380, 900));
    }

    // Gives -1 when the message has no row in the current list.
    int rowOf(const MessagePtr& message) { return rows().row(message->id).value_or(-1); }

    /// Moves the pointer onto the row, then clicks the button there.
    void clickButton(const MessagePtr& message, RowButton button) {
        const int row = rowOf(message);
        view().scrollTo(rows().index(row));
        QTest::mouseMove(view().viewport(), rowRect(row).center());
        // The button's centre comes from the delegate's own geometry for the row rectangle and the
        // view's font, so the click hits wherever the delegate draws that button.
        const QPoint at = MessageRowDelegate::buttonRect(rowRect(row), view().font(), button).center();
        QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::string awaitStatus() {
        EXPECT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
        settle();
        std::string status = model->statusMessage().value_or("<none>");
        model->setStatusMessage(std::nullopt);
        return status;
    }

    std::vector<MessagePtr> listed;
};

TEST_F(MessageRowActionsTest, ButtonLabelsFollowTheMessage) {
    struct Row {
        std::string folder;
        bool isRead;
        QString read, readSymbol, trash, trashSymbol;
    };
    // Only the exact folder name ".Trash" turns the trash button into Delete with the trash.slash
    // symbol. ".trash" and "Trash" keep Trash.
    const std::vector<Row> rows = {
        {"inbox", false, "Read", "envelope.open", "Trash", "trash"},
        {"inbox", true, "Unread", "envelope.badge", "Trash", "trash"},
        {".Trash", false, "Read", "envelope.open", "Delete", "trash.slash"},
        {".trash", true, "Unread", "envelope.badge", "Trash", "trash"},
        {"Trash", false, "Read", "envelope.open", "Trash", "trash"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        EmailMessage message;
        message.folder = row.folder;
        message.isRead = row.isRead;
        EXPECT_EQ(MessageRowDelegate::buttonLabel(message, RowButton::readState), row.read);
        EXPECT_EQ(MessageRowDelegate::buttonSymbol(message, RowButton::readState), row.readSymbol);
        EXPECT_EQ(MessageRowDelegate::buttonLabel(message, RowButton::trash), row.trash);
        EXPECT_EQ(MessageRowDelegate::buttonSymbol(message, RowButton::trash), row.trashSymbol);
    }
    // On a 380 by 120 row, the read button lies wholly left of the trash button, both lie inside
    // the row, and the row's centre hits neither.
    const QRect rowRect(0, 0, 380, 120);
    const QRect leading = MessageRowDelegate::buttonRect(rowRect, view().font(), RowButton::readState);
    const QRect trailing = MessageRowDelegate::buttonRect(rowRect, view().font(), RowButton::trash);
    EXPECT_LT(leading.right(), trailing.left());
    EXPECT_TRUE(rowRect.contains(leading) && rowRect.contains(trailing));
    EXPECT_EQ(MessageRowDelegate::buttonAt(rowRect, view().font(), rowRect.center()), std::nullopt);
}

TEST_F(MessageRowActionsTest, AButtonActsOnItsRowAloneAndKeepsTheSelection) {
    const std::set<UUID> selection{listed[0]->id, listed[1]->id};
    model->setSelectedMessageIDs(selection);
    settle();
    const std::optional<UUID> focused = model->selectedMessageID();

    clickButton(listed[1], RowButton::readState); // inside the multi-selection
    EXPECT_EQ(awaitStatus(), "Marked 1 message as read");
    EXPECT_TRUE(stored(listed[1])->isRead);
    EXPECT_FALSE(stored(listed[0])->isRead);
    EXPECT_EQ(model->selectedMessageIDs(), selection);
    EXPECT_EQ(model->selectedMessageID(), focused);

    clickButton(listed[1], RowButton::readState); // the row now offers "Unread"
    EXPECT_EQ(awaitStatus(), "Marked 1 message as unread");
    EXPECT_FALSE(stored(listed[1])->isRead);

    // Trashing a row outside the selection still leaves the two selected ids as they were.
    clickButton(listed[2], RowButton::trash); // outside the selection
    EXPECT_EQ(awaitStatus(), "Moved 1 email to Trash");
    EXPECT_TRUE(stored(listed[2])->isInTrash());
    EXPECT_EQ(model->selectedMessageIDs(), selection);

    clickButton(listed[0], RowButton::trash);
    EXPECT_EQ(awaitStatus(), "Moved 1 email to Trash");
    EXPECT_TRUE(stored(listed[0])->isInTrash());
    EXPECT_FALSE(stored(listed[1])->isInTrash());
    EXPECT_FALSE(stored(listed[3])->isInTrash());

    // Between the buttons a click still selects the row.
    const int row = rowOf(listed[3]);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(row).center());
    settle();
    EXPECT_EQ(model->selectedMessageIDs(), std::set<UUID>{listed[3]->id});
}

TEST_F(MessageRowActionsTest, ADeleteButtonInTheTrashAsksFirst) {
    // The message is moved through storage directly, then refreshed, so the model lists it under
    // ".Trash".
    storage().moveToTrash(*listed[0]);
    await(model->refresh());
    model->setSelectedMailboxID(".Trash");
    settle();
    clickButton(storage().message(listed[0]->id), RowButton::trash);
    settle();
    EXPECT_TRUE(model->showingDeleteConfirmation());
    // The delete waits for confirmation: the id stays pending and the message stays in the Trash
    // until the alert is answered. Rejecting clears the pending list.
    EXPECT_EQ(model->operations().pendingDeletionIDs(), std::vector<UUID>{listed[0]->id});
    EXPECT_TRUE(stored(listed[0])->isInTrash());
    column->deleteAlert()->reject();
    settle();
    EXPECT_TRUE(model->operations().pendingDeletionIDs().empty());
}

TEST_F(MessageRowActionsTest, DeleteAndBackspaceDeleteTheSelectionWhileTheListHasFocus) {
    struct Row {
        std::string name;
        Qt::Key key;
        std::function<void()> select;
        QWidget* focus;
        std::string expected;
        std::vector<bool> trashed;
    };
    // The rows run in order and the trashed flags add up: the second row trashes messages 0 and 2,
    // and the third adds message 3.
    const std::vector<Row> rows = {
        {"search field focused",
         Qt::Key_Backspace,
         [&] { model->setSelectedMessageIDs({listed[0]->id}); },
         column->searchField(),
         "<none>",
         {false, false, false, false}},
        {"Delete with two selected",
         Qt::Key_Delete,
         [&] {
             // Rows 0 and 2 are chosen so the two trashed messages are not neighbours.
             model->setSelectedMessageIDs({listed[0]->id, listed[2]->id});
         },
         &view(),
         "Moved 2 emails to Trash",
         {true, false, true, false}},
        {"Backspace on the focused message",
         Qt::Key_Backspace,
         [&] {
             // With the set empty, only the focused message 3 is there for Backspace to act on.
             model->setSelectedMessageIDs({});
             model->setSelectedMessageID(listed[3]->id);
         },
         &view(),
         "Moved 1 email to Trash",
         {true, false, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.select();
        settle();
        row.focus->setFocus();
        QTest::keyClick(row.focus, row.key);
        if (row.expected != "<none>") {
            EXPECT_EQ(awaitStatus(), row.expected);
        } else {
            processEventsFor(std::chrono::milliseconds(100));
        }
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(stored(listed[i])->isInTrash(), row.trashed[i]) << "message " << i;
    }
    // With nothing listed the command does nothing at all.
    model->setSelectedMailboxID("none");
    settle();
    column->deleteAction()->trigger();
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(model->statusMessage(), std::nullopt);
}

TEST_F(MessageRowActionsTest, TheKeyboardOpensTheMenuOfTheCurrentRow) {
    const std::set<UUID> selection{listed[0]->id, listed[1]->id};
    model->setSelectedMessageIDs(selection);
    settle();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(int(key));
        // NoUpdate moves the current row to message 3 without changing the selection of messages 0
        // and 1.
        view().selectionModel()->setCurrentIndex(rows().index(rowOf(listed[3])),
                                                 QItemSelectionModel::NoUpdate);
        view().setFocus();
        QTest::keyClick(&view(), key, modifiers);
        settle();
        MessageRowMenu* menu = column->rowMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // The menu targets the current row alone, not the two selected messages, and opening it
        // leaves the selection as it was.
        ASSERT_EQ(menu->targets().size(), 1u);
        EXPECT_EQ(menu->targets().front()->id, listed[3]->id);
        menu->close();
        settle();
        EXPECT_EQ(model->selectedMessageIDs(), selection);
    }
}

} // namespace
} // namespace postlark::testing

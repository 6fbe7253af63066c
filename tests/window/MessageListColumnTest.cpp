// MessageListColumnTest.cpp - the list column's content, highlight, alerts and search field on a real view
// model.
#include "MessageListFixture.hpp"

#include "inbox/MessageOperations.hpp"
#include "window/ColumnSearchField.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

namespace postlark::testing {
namespace {

class MessageListColumnTest : public MessageListFixture {};

// Each step's change builds on the state the previous steps left behind, and the column's content,
// header and list visibility are checked after each one.
TEST_F(MessageListColumnTest, ContentFollowsTheShownMessagesAndTheUnreadFilter) {
    auto header = new QLabel(QStringLiteral("header"));
    auto empty = new QLabel(QStringLiteral("empty"));
    // Both messages are already read, so turning on the unread filter hides every row while the
    // mailbox still has messages.
    const std::vector<MessagePtr> list = records("Inbox", 2, [](EmailMessage& m, int) { m.isRead = true; });
    // The fixture selects the first mailbox, "Inbox".
    MessageListColumn& shown = showColumn({Mailbox{"Inbox", list}, Mailbox{"Empty", {}}});
    shown.setHeaderBar(header);
    shown.setEmptyState(empty);

    struct Step {
        const char* name;
        std::function<void()> change;
        MessageListColumn::Content content;
        bool headerShown;
        bool listShown;
    };
    // The filter is turned off in the third step, so "Empty" shows emptyState without the header.
    // The header is hidden only when the mailbox itself has no messages, not when a filter empties
    // the list.
    const std::vector<Step> steps = {
        {"messages shown", [] {}, MessageListColumn::Content::list, true, true},
        {"unread filter hides all", [&] { model->setShowUnreadOnly(true); },
         MessageListColumn::Content::headerAndEmptyState, true, false},
        {"empty mailbox without the filter",
         [&] {
             model->setShowUnreadOnly(false);
             model->setSelectedMailboxID("Empty");
         },
         MessageListColumn::Content::emptyState, false, false},
        {"back to messages", [&] { model->setSelectedMailboxID("Inbox"); }, MessageListColumn::Content::list,
         true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Lets the queued content switch and its layout run before visibility is read.
        settle();
        EXPECT_EQ(shown.content(), step.content);
        EXPECT_EQ(header->isVisible(), step.headerShown);
        EXPECT_EQ(view().isVisible(), step.listShown);
        // The empty-state label is visible exactly when the list is not.
        EXPECT_EQ(empty->isVisible(), !step.listShown);
    }
}

TEST_F(MessageListColumnTest, HighlightFollowsTheSetElseTheFocusedMessage) {
    // No column: it would make the set and the focus agree.
    InboxViewModel& vm = makeModel();
    const std::vector<MessagePtr> list = records("Inbox", 3);
    const UUID a = list[0]->id, b = list[1]->id, c = list[2]->id;
    struct Case {
        std::set<UUID> selected;
        std::optional<UUID> focused;
        std::vector<bool> highlighted;
    };
    // A non-empty set alone decides the highlight: focused b is not lit beside {a, c}, and focused
    // a is not lit beside {c}. Only when the set is empty does the focused message light, as b
    // does in the second case.
    const std::vector<Case> cases = {
        {{}, std::nullopt, {false, false, false}},
        {{}, b, {false, true, false}},
        {{a, c}, b, {true, false, true}},
        {{c}, a, {false, false, true}},
    };
    for (const Case& row : cases) {
        // The set is given before the focus, and the expected rows for the third case rely on
        // focusing b leaving {a, c} in place.
        vm.setSelectedMessageIDs(row.selected);
        vm.setSelectedMessageID(row.focused);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(MessageListColumn::isRowSelected(vm, list[i]->id), row.highlighted[i]) << "row " << i;
    }
}

TEST_F(MessageListColumnTest, SelectedRowsSitOnTheRoundedAccentAndHideTheirDivider) {
    const std::vector<MessagePtr> list = records("Inbox", 3);
    showColumn({Mailbox{"Inbox", list}});
    // Clicking the middle row selects it, so only row 1 should show the accent fill.
    click(1);
    const QImage image = view().viewport()->grab().toImage();
    const QColor accent = WindowPalette::systemAccent();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QRect rect = rowRect(row);
        // The selection background is inset 6 pixels on each side and 2 pixels at the top and
        // bottom of the row.
        const QRect background = rect.adjusted(6, 2, -6, -2);
        // Inside the rectangle, past the rounded corner; and its very corner, which the radius cuts off.
        const QColor inside = image.pixelColor(background.left() + 3, background.center().y());
        // The corner pixel is never the accent, not even on the selected row, because the radius
        // cuts it away.
        const QColor corner = image.pixelColor(background.topLeft());
        EXPECT_EQ(inside == accent, row == 1);
        EXPECT_NE(corner, accent);
        // The divider runs along the bottom of the content, 12 pixels in.
        const QColor divider = image.pixelColor(background.left() + 20, background.bottom() - 6);
        EXPECT_EQ(divider.rgb() == WindowPalette::gray28().rgb(), row != 1) << divider.name().toStdString();
    }
}

TEST_F(MessageListColumnTest, EmptyTrashTextCountsTheWholeSelectedMailbox) {
    struct Case {
        int messages;
        bool selected;
        const char* number;
    };
    for (const Case& row :
         {Case{1, true, "1 message?"}, Case{3, true, "3 messages?"}, Case{2, false, "0 messages?"}}) {
        SCOPED_TRACE(row.number);
        // Only message 0 is unread, so with the filter on, the 3-message case shows one row yet
        // must still say "3 messages?".
        auto list = records(".Trash", row.messages, [](EmailMessage& m, int i) { m.isRead = i > 0; });
        MessageListColumn& shown = showColumn({Mailbox{".Trash", list}});
        // The unread filter hides messages; the count still covers them all.
        model->setShowUnreadOnly(true);
        // Clearing the selection leaves no mailbox to count.
        if (!row.selected)
            model->setSelectedMailboxID(std::nullopt);
        EXPECT_EQ(shown.emptyTrashMessage(), QStringLiteral("Are you sure you want to permanently delete ") +
                                                 QLatin1String(row.number) +
                                                 QStringLiteral(" This cannot be undone."));
        // The filter stays on the reused model, so it is turned off before the next case builds
        // its column.
        model->setShowUnreadOnly(false);
    }
}

TEST_F(MessageListColumnTest, EmptyTrashAlertClosesOnCancelEscapeAndConfirmation) {
    MessageListColumn& shown = showColumn({Mailbox{".Trash", records(".Trash", 2)}});
    for (const char* how : {"escape", "cancel", "confirm"}) {
        SCOPED_TRACE(how);
        // Setting the flag shows the alert at once. It is read before any settle.
        shown.setShowingEmptyTrashConfirmation(true);
        QMessageBox* box = shown.emptyTrashAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("Empty Trash?"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The default button is the Cancel escape button, so pressing Enter cannot empty the
        // trash.
        EXPECT_EQ(box->defaultButton(), box->escapeButton());
        EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
        const std::string step = how;
        if (step == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (step == "cancel")
            box->escapeButton()->click();
        else
            box->findChild<QPushButton*>(QStringLiteral("destructive"))->click();
        settle();
        // Escape, Cancel and confirmation each clear the flag and drop the alert, which lets the
        // next pass raise a new one.
        EXPECT_FALSE(shown.showingEmptyTrashConfirmation());
        EXPECT_EQ(shown.emptyTrashAlert(), nullptr);
    }
}

TEST_F(MessageListColumnTest, DeleteAlertShowsTheViewModelsTextAndCancelDropsThePendingIDs) {
    const std::vector<MessagePtr> list = records(".Trash", 2);
    MessageListColumn& shown = showColumn({Mailbox{".Trash", list}});
    // Fills the pending IDs, the count, the mailbox name and the permanence first, then raises the
    // flag, and returns the alert the column made for it.
    auto raise = [&](bool permanent) {
        model->operations().pendingDeletionIDs() = {list[0]->id, list[1]->id};
        model->setDeleteConfirmationCount(2);
        // The markup and ampersand show that the name reaches the text verbatim and is not
        // rendered.
        model->setDeleteConfirmationMailboxName("<b>Trash</b> & more");
        model->setDeleteConfirmationIsPermanent(permanent);
        model->setShowingDeleteConfirmation(true);
        settle();
        return shown.deleteAlert();
    };

    QMessageBox* box = raise(true);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete Messages?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Permanently delete 2 messages in <b>Trash</b> & more? This cannot be undone."));
    // The informative label is found by the object name QMessageBox gives it. Its plain-text
    // format keeps the `<b>` tags literal.
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("destructive"))->text(),
              QStringLiteral("Delete Permanently"));
    // Cancelling by Escape empties the pending IDs and lowers the view model's flag.
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(model->operations().pendingDeletionIDs().empty());
    EXPECT_FALSE(model->showingDeleteConfirmation());
    EXPECT_EQ(shown.deleteAlert(), nullptr);

    box = raise(false);
    ASSERT_NE(box, nullptr);
    // A non-permanent deletion labels the destructive button just "Delete".
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("destructive"))->text(), QStringLiteral("Delete"));
    box->escapeButton()->click();
    settle();
    EXPECT_TRUE(model->operations().pendingDeletionIDs().empty());
    EXPECT_FALSE(model->showingDeleteConfirmation());

    // Cleared by the view model: the box goes without acting on the pending messages.
    box = raise(true);
    ASSERT_NE(box, nullptr);
    // The view model lowers the flag itself. The alert disappears but the two pending IDs stay.
    model->setShowingDeleteConfirmation(false);
    settle();
    EXPECT_EQ(shown.deleteAlert(), nullptr);
    EXPECT_EQ(model->operations().pendingDeletionIDs().size(), 2u);
}

TEST_F(MessageListColumnTest, SearchFieldWritesEditsAndTakesFocusOnRequestInEveryContent) {
    MessageListColumn& shown = showColumn({Mailbox{"Inbox", records("Inbox", 3)}, Mailbox{"Empty", {}}});
    ColumnSearchField& field = *shown.searchField();
    // The placeholder names the selected mailbox.
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search in Inbox"));
    field.setFocus();
    // Typing writes each edit through to the view model's search text.
    QTest::keyClicks(&field, "mess");
    EXPECT_EQ(model->searchText(), "mess");
    // A change made in the view model flows back into the field.
    model->setSearchText("");
    settle();
    EXPECT_EQ(field.text(), QString());

    // A second line edit in the same window gives focus somewhere to go, so that the request has
    // something to take it back from.
    auto* elsewhere = new QLineEdit(window.get());
    elsewhere->show();
    // The three passes cover the list ("Inbox"), "Empty" with the unread filter on, and "Empty"
    // with it off. The field must take focus in every one of them.
    for (const char* content : {"list", "header and empty state", "empty state"}) {
        SCOPED_TRACE(content);
        const std::string step = content;
        model->setShowUnreadOnly(step == "header and empty state");
        model->setSelectedMailboxID(step == "list" ? "Inbox" : "Empty");
        settle();
        elsewhere->setFocus();
        ASSERT_FALSE(field.hasFocus());
        // Bumping the request ID asks for focus. The field takes it only once queued events run,
        // not during this call.
        model->setSearchFocusRequestID(model->searchFocusRequestID() + 1);
        EXPECT_FALSE(field.hasFocus()); // one turn later
        settle();
        EXPECT_TRUE(field.hasFocus());
    }
    // The last pass selected "Empty", and the placeholder follows it.
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search in Empty"));
}

} // namespace
} // namespace postlark::testing

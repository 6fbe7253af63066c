// SidebarMenuTest.cpp - the sidebar's context menus and confirmation alerts on a real view model and store.
#include "SidebarFixture.hpp"

#include "inbox/MessageOperations.hpp"
#include "window/ConfirmationAlert.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

namespace postlark::testing {
namespace {

/// One menu item as shown: "---" for a separator, the text with its "&&" read as "&".
struct Item {
    std::string text;
    bool enabled = true;
    // The defaulted comparison matches both text and enabled state, so vectors of items compare
    // element by element in EXPECT_EQ.
    friend bool operator==(const Item&, const Item&) = default;
};

// GoogleTest finds this overload by argument lookup and uses it to print items in failure
// messages, marking disabled ones.
void PrintTo(const Item& item, std::ostream* out) {
    *out << '"' << item.text << '"' << (item.enabled ? "" : " (disabled)");
}

// Reads the menu's actions in order into Items, failing the current test if any action text holds
// a keyboard mnemonic. A literal ampersand must be written "&&" in an action text, and the helper
// turns it back into "&". So the action text "Show Messages Tagged a&&b" is recorded here as "Show
// Messages Tagged a&b".
std::vector<Item> items(const QMenu* menu) {
    std::vector<Item> shown;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // Separators always record as enabled, matching Item's default, so expected lists
            // write them as {"---"}.
            shown.push_back({"---", true});
            continue;
        }
        // QKeySequence::mnemonic returns an empty sequence unless a single "&" precedes a
        // character, and "&&" does not count, so escaped names pass this check.
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty())
            << "no mnemonic in " << action->text().toStdString();
        shown.push_back({action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(),
                         action->isEnabled()});
    }
    return shown;
}

// Returns the first action whose raw text starts with start, or nullptr if none does. The prefix
// lets callers leave out counts, but the raw text still carries any "&&".
QAction* actionNamed(QMenu* menu, const QString& start) {
    for (QAction* action : menu->actions())
        if (action->text().startsWith(start))
            return action;
    return nullptr;
}

/// The menu of `row` with the sidebar's selection, or the tag filter, set first.
struct MenuCase {
    // Case label, used by SCOPED_TRACE and as the parameterized test's name suffix, so in
    // SidebarRightClick it may hold only letters, digits and underscores.
    const char* name;
    QSet<SidebarRow> selection;
    // When set, the parameterized test selects this tag instead of applying selection; the table
    // test sets both.
    std::optional<std::string> activeTag;
    SidebarRow row;
    std::vector<Item> expected;
};

// Prints only the name, so parameter dumps in failure output stay short.
void PrintTo(const MenuCase& row, std::ostream* out) {
    *out << row.name;
}

class SidebarMenuTest : public SidebarFixture {
protected:
    // Maps the row value to its index with rowOf and takes ownership of the menu that
    // makeContextMenu returns, deleting it at scope exit; a row without a menu gives an empty
    // pointer.
    std::unique_ptr<QMenu> menuOf(const SidebarRow& value) {
        return std::unique_ptr<QMenu>(sidebar->makeContextMenu(rowOf(value)));
    }

    /// Chooses the menu item of `value` that starts with `start`.
    void choose(const SidebarRow& value, const QString& start) {
        // The menu lives until choose returns, after settle has run the work the action queued. A
        // failed ASSERT here returns only from choose, and the calling test goes on.
        std::unique_ptr<QMenu> menu = menuOf(value);
        ASSERT_TRUE(menu);
        QAction* action = actionNamed(menu.get(), start);
        ASSERT_TRUE(action) << start.toStdString();
        action->trigger();
        settle();
    }

    // Clicks the button and settles so the box's response runs. The asserts come first so that a
    // missing box or button is never dereferenced.
    static void press(QMessageBox* box, QPushButton* button) {
        ASSERT_TRUE(box);
        ASSERT_TRUE(button);
        button->click();
        settle();
    }
};

TEST_F(SidebarMenuTest, MenusFollowTheRowAndTheSelection) {
    // Ten records with none unread. The swap below makes exactly one of them unread, which is what
    // enables Mark All as Read.
    std::vector<MessagePtr> inbox = sidebarRecords("inbox", 10);
    inbox[4] = sidebarRecords("inbox", 1, 1)[0];
    // The mailboxes are: one unread in ten, no messages at all, two read, and a Trash of three
    // with one unread. The two tag counts make a Tags header follow the mailboxes.
    prepareModel({Mailbox{"inbox", inbox}, Mailbox{"empty", {}}, Mailbox{"read", sidebarRecords("read", 2)},
                  Mailbox{".Trash", sidebarRecords(".Trash", 3, 1)}},
                 {{"invoice", 3}, {"receipt", 1}});
    makeSidebar();
    // A single row offers Mark All as Read, enabled only when there is unread mail, then a
    // separator and a delete item, which reads Empty Trash on .Trash. A right-clicked row inside a
    // selection of several gets one multi-delete item. That item counts the selected mailboxes
    // other than the Trash and rows absent from the model: inbox with .Trash gives 1 inbox and 10
    // messages, while .Trash with gone gives 0 and is disabled. A row outside the selection gets
    // its own menu. The active tag matches its row whatever the letter case.
    const std::vector<MenuCase> cases = {
        {"one unread of ten",
         {},
         {},
         mailboxRow("inbox"),
         {{"Mark All as Read", true}, {"---"}, {"Delete 'inbox' Inbox", true}}},
        {"empty mailbox",
         {},
         {},
         mailboxRow("empty"),
         {{"Mark All as Read", false}, {"---"}, {"Delete 'empty' Inbox", true}}},
        {"all read",
         {},
         {},
         mailboxRow("read"),
         {{"Mark All as Read", false}, {"---"}, {"Delete 'read' Inbox", true}}},
        {"the Trash",
         {},
         {},
         mailboxRow(".Trash"),
         {{"Mark All as Read", true}, {"---"}, {"Empty Trash", true}}},
        {"several mailboxes",
         {mailboxRow("inbox"), mailboxRow("empty")},
         {},
         mailboxRow("empty"),
         {{"Delete 2 Inboxes (10 messages)", true}}},
        {"Trash and one other: from the Trash row",
         {mailboxRow("inbox"), mailboxRow(".Trash")},
         {},
         mailboxRow(".Trash"),
         {{"Delete 1 Inboxes (10 messages)", true}}},
        {"Trash and one other: from the other row",
         {mailboxRow("read"), mailboxRow(".Trash")},
         {},
         mailboxRow("read"),
         {{"Delete 1 Inboxes (2 messages)", true}}},
        {"only the Trash is deletable",
         {mailboxRow(".Trash"), mailboxRow("gone")},
         {},
         mailboxRow(".Trash"),
         {{"Delete 0 Inboxes (0 messages)", false}}},
        {"row outside a several selection",
         {mailboxRow("inbox"), mailboxRow("empty")},
         {},
         mailboxRow("read"),
         {{"Mark All as Read", false}, {"---"}, {"Delete 'read' Inbox", true}}},
        {"the active tag, other letter case", {}, "Invoice", tagRow("invoice"), {{"Clear Tag Filter", true}}},
        {"another tag", {}, "Invoice", tagRow("receipt"), {{"Show Messages Tagged receipt", true}}},
        {"no filter", {}, {}, tagRow("invoice"), {{"Show Messages Tagged invoice", true}}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the tag and the selection afresh and then settles, so nothing carries
        // over from the case before.
        model->setActiveTag(c.activeTag);
        sidebar->setSelection(c.selection);
        settle();
        std::unique_ptr<QMenu> menu = menuOf(c.row);
        // A missing menu stops the whole test, not just this case.
        ASSERT_TRUE(menu);
        EXPECT_EQ(items(menu.get()), c.expected);
    }
    // The row after .Trash, the last mailbox, is the Tags header, and makeContextMenu gives it no
    // menu.
    EXPECT_EQ(sidebar->makeContextMenu(rowOf(mailboxRow(".Trash")) + 1), nullptr) << "the header has no menu";

    // An empty Trash cannot be emptied.
    model->modifyMailboxes([](std::vector<Mailbox>& boxes) { boxes.back().messages.clear(); });
    // boxes.back() was .Trash and is now empty. With the selection cleared, its row gets the
    // single-row menu, where both Mark All as Read and Empty Trash are disabled.
    sidebar->setSelection({});
    settle();
    EXPECT_EQ(items(menuOf(mailboxRow(".Trash")).get()),
              (std::vector<Item>{{"Mark All as Read", false}, {"---"}, {"Empty Trash", false}}));
}

// deleteAlertTitle and deleteAlertMessage are static and read only the staged mailbox passed in,
// so a local Mailbox built for each case is enough.
TEST_F(SidebarMenuTest, AlertTextsCountTheStagedMailbox) {
    struct Case {
        std::string name;
        int messages;
        const char* title;
        const char* message;
    };
    // Only the exact name .Trash gets the Empty Trash wording, so "Trash" is an ordinary inbox.
    // "message" is singular at exactly 1 and plural at 0 and above. The name "%2 <b> a&b" comes
    // out verbatim, with no placeholder filled, markup read or ampersand changed.
    const std::vector<Case> cases = {
        {"inbox", 0, "Delete Inbox?",
         "Are you sure you want to delete the inbox 'inbox' and all 0 messages? This cannot be undone."},
        {"inbox", 1, "Delete Inbox?",
         "Are you sure you want to delete the inbox 'inbox' and all 1 message? This cannot be undone."},
        {"inbox", 3, "Delete Inbox?",
         "Are you sure you want to delete the inbox 'inbox' and all 3 messages? This cannot be undone."},
        {"Trash", 1, "Delete Inbox?",
         "Are you sure you want to delete the inbox 'Trash' and all 1 message? This cannot be undone."},
        {".Trash", 3, "Empty Trash?",
         "Are you sure you want to permanently delete all 3 messages in Trash? This cannot be undone."},
        {".Trash", 1, "Empty Trash?",
         "Are you sure you want to permanently delete all 1 message in Trash? This cannot be undone."},
        {"%2 <b> a&b", 3, "Delete Inbox?",
         "Are you sure you want to delete the inbox '%2 <b> a&b' and all 3 messages? This cannot be "
         "undone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Mailbox staged{c.name, sidebarRecords(c.name, c.messages)};
        EXPECT_EQ(MailboxSidebar::deleteAlertTitle(&staged), c.title);
        EXPECT_EQ(MailboxSidebar::deleteAlertMessage(&staged), c.message);
    }
    // With no staged mailbox, the title falls back to the inbox wording and the message is empty.
    EXPECT_EQ(MailboxSidebar::deleteAlertTitle(nullptr), "Delete Inbox?");
    EXPECT_EQ(MailboxSidebar::deleteAlertMessage(nullptr), "");
    // The inbox and message nouns take their plurals independently, giving 1 inbox and 0 messages.
    EXPECT_EQ(MailboxSidebar::multiDeleteAlertMessage(1, 0),
              "Are you sure you want to delete 1 inbox and all 0 messages? This cannot be undone.");
    EXPECT_EQ(MailboxSidebar::multiDeleteAlertMessage(1, 1),
              "Are you sure you want to delete 1 inbox and all 1 message? This cannot be undone.");
    EXPECT_EQ(MailboxSidebar::multiDeleteAlertMessage(3, 3),
              "Are you sure you want to delete 3 inboxes and all 3 messages? This cannot be undone.");
}

TEST_F(SidebarMenuTest, SingleDeleteReportsWhatTheStoreRemovedAndCancelKeepsEverything) {
    // Two stored mailboxes of one message each; the odd name checks that the text stays literal
    // through the real store and the alert.
    storeMailboxes({{"%2 <b> a&b", 1}, {"keep", 1}});
    makeSidebar();
    const SidebarRow doomed = mailboxRow("%2 <b> a&b");

    // "Cancel" drops the staged copy and deletes nothing; so does Return (Cancel is the default).
    for (const bool useReturn : {false, true}) {
        SCOPED_TRACE(useReturn ? "Return" : "Cancel");
        // The "Delete '" prefix picks the single-mailbox item, never a "Delete N Inboxes" one.
        choose(doomed, QStringLiteral("Delete '"));
        QMessageBox* box = sidebar->deleteAlert();
        ASSERT_TRUE(box);
        EXPECT_TRUE(sidebar->showingDeleteConfirmation());
        // Choosing the item stages a copy of the mailbox before the alert opens.
        ASSERT_TRUE(sidebar->mailboxToDelete());
        EXPECT_EQ(box->text(), "Delete Inbox?");
        // Plain text format keeps the "<b>" in the name from being read as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->informativeText(),
                  "Are you sure you want to delete the inbox '%2 <b> a&b' and all 1 message? This cannot be "
                  "undone.");
        // Cancel is both the default and the escape button, so Return and Escape both decline.
        EXPECT_EQ(box->defaultButton(), ConfirmationAlert::cancelButton(box));
        EXPECT_EQ(box->escapeButton(), ConfirmationAlert::cancelButton(box));
        EXPECT_EQ(box->buttonRole(ConfirmationAlert::destructiveButton(box)), QMessageBox::DestructiveRole);
        if (useReturn) {
            // Return goes to the default button, Cancel, so this branch deletes nothing, just as
            // the click does.
            QTest::keyClick(box, Qt::Key_Return);
            settle();
        } else {
            press(box, ConfirmationAlert::cancelButton(box));
        }
        EXPECT_FALSE(sidebar->mailboxToDelete());
        EXPECT_FALSE(sidebar->showingDeleteConfirmation());
        // Both mailboxes remain, whichever way the alert was declined.
        EXPECT_EQ(model->mailboxes().size(), 2u);
    }

    // Mail arriving after the menu was opened is deleted and counted too.
    choose(doomed, QStringLiteral("Delete '"));
    // This message is stored after the alert opened but before confirming. The status below counts
    // 2 messages, not the staged copy's 1, so the count comes from the deletion itself.
    storeMessage("%2 <b> a&b", "late", "Mon, 1 Jan 2024 11:00:00 +0000");
    QMessageBox* box = sidebar->deleteAlert();
    press(box, ConfirmationAlert::destructiveButton(box));
    // The staged copy is cleared as soon as the destructive button is pressed, before the
    // asynchronous deletion reports back.
    EXPECT_FALSE(sidebar->mailboxToDelete()) << "dropped as the deletion starts";
    // Deletion finishes later, so the test waits for the status message instead of settling a
    // fixed number of times.
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(model->statusMessage(), "Deleted inbox '%2 <b> a&b' with 2 messages");
    ASSERT_EQ(model->mailboxes().size(), 1u);
    EXPECT_EQ(model->mailboxes().front().name, "keep");
}

TEST_F(SidebarMenuTest, EmptyTrashFromTheTrashRow) {
    storeMailboxes({{"inbox", 3}});
    const std::vector<MessagePtr> inbox = model->mailboxes().front().messages;
    // Deleting the inbox's three messages leaves them in a .Trash mailbox listed last, as the next
    // assertion checks, so the Trash row has something to empty.
    await(model->operations().deleteMessages(inbox));
    ASSERT_EQ(model->mailboxes().back().name, ".Trash");
    makeSidebar();
    choose(mailboxRow(".Trash"), QStringLiteral("Empty Trash"));
    QMessageBox* box = sidebar->deleteAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Empty Trash?");
    // The destructive button is labeled with the action itself.
    EXPECT_EQ(ConfirmationAlert::destructiveButton(box)->text(), "Empty Trash");
    press(box, ConfirmationAlert::destructiveButton(box));
    // Waits for this exact status, which counts the three messages removed from Trash.
    ASSERT_TRUE(processEventsUntil(
        [&] { return model->statusMessage() == "Permanently deleted 3 emails from Trash"; }));
}

TEST_F(SidebarMenuTest, SeveralMailboxesDeleteSparesTheTrashAndEmptiesTheSelectionWhenDone) {
    storeMailboxes({{"doomed", 2}, {"other", 1}});
    // "other" goes to the Trash
    await(model->operations().deleteMessages(model->mailboxes().back().messages));
    makeSidebar();
    ASSERT_EQ(model->mailboxes().back().name, ".Trash");
    // The selection holds doomed and .Trash, and is right-clicked on .Trash below. The Trash is
    // left out of the count, which gives 1 inbox with doomed's 2 messages.
    const QSet<SidebarRow> chosen{mailboxRow("doomed"), mailboxRow(".Trash")};
    sidebar->setSelection(chosen);
    settle();

    choose(mailboxRow(".Trash"), QStringLiteral("Delete 1 Inboxes (2 messages)"));
    // A delete of several mailboxes uses its own alert, separate from the single-delete one.
    QMessageBox* box = sidebar->multiDeleteAlert();
    ASSERT_TRUE(box);
    EXPECT_TRUE(sidebar->showingMultiDeleteConfirmation());
    EXPECT_EQ(box->text(), "Delete Multiple Inboxes?");
    EXPECT_EQ(box->informativeText(),
              "Are you sure you want to delete 1 inbox and all 2 messages? This cannot be undone.");
    press(box, ConfirmationAlert::cancelButton(box));
    EXPECT_FALSE(sidebar->showingMultiDeleteConfirmation());
    // Cancel leaves the two-row selection as it was.
    EXPECT_EQ(sidebar->selection(), chosen) << "Cancel keeps the selection";

    // The spy exists before confirming, so the finish signal cannot be missed.
    QSignalSpy finished(sidebar, &MailboxSidebar::multiDeleteFinished);
    // The other selected row opens the same multi-delete item, found by prefix.
    choose(mailboxRow("doomed"), QStringLiteral("Delete 1 Inboxes"));
    box = sidebar->multiDeleteAlert();
    press(box, ConfirmationAlert::destructiveButton(box));
    ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
    // Once the delete has finished, the selection is empty, including the .Trash row that still
    // exists.
    EXPECT_TRUE(sidebar->selection().isEmpty());
    for (const Mailbox& mailbox : model->mailboxes())
        EXPECT_NE(mailbox.name, "doomed");
    ASSERT_EQ(model->mailboxes().back().name, ".Trash");
    // The Trash still holds the message deleted from other: it was selected but was neither
    // deleted nor emptied.
    EXPECT_EQ(model->mailboxes().back().messages.size(), 1u) << "the Trash is never deleted as a mailbox";
    // The status counts only doomed and its messages.
    EXPECT_EQ(model->statusMessage(), "Deleted 1 inbox with 2 messages");
}

TEST_F(SidebarMenuTest, MarkAllAsReadSelectsTheMailboxThenMarksItsMessages) {
    storeMailboxes({{"inbox", 3}, {"other", 2}});
    const MessagePtr tagged = model->mailboxes().back().messages.front();
    // Tagging one of other's messages and then selecting that tag makes the tag row the sidebar's
    // selection before the menu is used.
    await(model->operations().addTag("invoice", tagged));
    model->selectTag("invoice");
    makeSidebar();
    ASSERT_EQ(sidebar->selection(), QSet<SidebarRow>{tagRow("invoice")});

    // Read states of other's messages, kept to show that Mark All as Read leaves them alone.
    std::vector<bool> otherBefore;
    for (const MessagePtr& message : model->mailboxes().back().messages)
        otherBefore.push_back(message->isRead);
    // Choosing Mark All as Read on inbox first switches to that mailbox, dropping the tag filter,
    // and only then marks. The three checks below see the switch right after settle.
    choose(mailboxRow("inbox"), QStringLiteral("Mark All as Read"));
    EXPECT_EQ(model->selectedMailboxID(), "inbox");
    EXPECT_EQ(model->activeTag(), std::nullopt);
    EXPECT_EQ(sidebar->selection(), QSet<SidebarRow>{mailboxRow("inbox")});
    // Collects the read flags of the mailbox with this name in stored order; an unknown name gives
    // an empty vector.
    const auto readStates = [&](const std::string& name) {
        std::vector<bool> states;
        for (const Mailbox& mailbox : model->mailboxes())
            if (mailbox.name == name)
                for (const MessagePtr& message : mailbox.messages)
                    states.push_back(message->isRead);
        return states;
    };
    // Marking finishes asynchronously, and a status beginning with "Marked " shows that it is
    // done.
    ASSERT_TRUE(
        processEventsUntil([&] { return model->statusMessage().value_or("").starts_with("Marked "); }));
    EXPECT_EQ(readStates("inbox"), std::vector<bool>(3, true));
    // other holds the tagged message that was listed before the switch, yet its read state stays
    // as it was.
    EXPECT_EQ(readStates("other"), otherBefore) << "the tag's messages are not in scope";
}

TEST_F(SidebarMenuTest, TagItemsFilterAndClear) {
    // One inbox and two tags whose names carry a tab and an ampersand.
    prepareModel({Mailbox{"inbox", sidebarRecords("inbox", 1)}}, {{"t\tu", 1}, {"a&b", 2}});
    makeSidebar();
    std::unique_ptr<QMenu> menu = menuOf(tagRow("t\tu"));
    // In the menu text the tab shows as a space, while the filter keeps the tab, as the check
    // after the trigger shows.
    EXPECT_EQ(items(menu.get()), (std::vector<Item>{{"Show Messages Tagged t u", true}}));
    // Triggering the action sets the filter at once, without a settle.
    menu->actions().front()->trigger();
    EXPECT_EQ(model->activeTag(), "t\tu");
    // A fresh menu for the same row now offers to clear the filter.
    menu = menuOf(tagRow("t\tu"));
    EXPECT_EQ(items(menu.get()), (std::vector<Item>{{"Clear Tag Filter", true}}));
    menu->actions().front()->trigger();
    settle();
    EXPECT_EQ(model->activeTag(), std::nullopt);
    // Clearing the filter leaves the sidebar with the only mailbox, inbox, selected.
    EXPECT_EQ(sidebar->selection(), QSet<SidebarRow>{mailboxRow("inbox")});
    // The ampersand survives the round trip through the escaped action text.
    EXPECT_EQ(items(menuOf(tagRow("a&b")).get()), (std::vector<Item>{{"Show Messages Tagged a&b", true}}));
}

/// A right-click on a sidebar row: the row's own menu, and nothing chosen.
class SidebarRightClick : public SidebarMenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(SidebarRightClick, OpensTheRowsMenuAndLeavesSelectionAndListAsTheyWere) {
    const MenuCase& c = GetParam();
    // There are three mailboxes, and the two tags land on different ones. Deleting one junk
    // message creates the .Trash row and leaves inbox with 3, junk with 1 and other with 2, so
    // inbox and other total 5.
    storeMailboxes({{"inbox", 3}, {"junk", 2}, {"other", 2}});
    await(model->operations().addTag("billing", model->mailboxes()[0].messages.front()));
    await(model->operations().addTag("urgent", model->mailboxes()[2].messages.front()));
    await(model->operations().deleteMessages({model->mailboxes()[1].messages.front()}));
    makeSidebar();
    // A tag case selects the tag through the view model; the other cases set the sidebar's
    // selection.
    if (c.activeTag)
        model->selectTag(*c.activeTag);
    else
        sidebar->setSelection(c.selection);
    settle();
    // Snapshot of the sidebar selection, the highlight, the keyboard's current index, the view
    // model's choices and the message list, all compared after the click.
    const QSet<SidebarRow> selection = sidebar->selection();
    const QSet<SidebarRow> highlightedBefore = highlighted();
    const QModelIndex current = view().currentIndex();
    const std::optional<std::string> mailbox = model->selectedMailboxID();
    const std::optional<std::string> tag = model->activeTag();
    const std::optional<UUID> focused = model->selectedMessageID();
    const std::vector<MessagePtr> listed = model->currentMessages();

    // The pointer's press and release, through the window as the platform delivers them: the press
    // also brings the menu event.
    QWindow* handle = window->windowHandle();
    ASSERT_TRUE(handle);
    // rowRect gives viewport coordinates. They are mapped to the window because the events go to
    // the window handle, not to the view.
    const QPoint at = view().viewport()->mapTo(window.get(), rowRect(rowOf(c.row)).center());
    QTest::mousePress(handle, Qt::RightButton, {}, at);
    // The menu must already be the active popup when the press returns, before any release.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "the menu is open";
    // Releasing at the same point must choose nothing from the open menu.
    QTest::mouseRelease(handle, Qt::RightButton, {}, at);
    settle();

    EXPECT_EQ(items(menu), c.expected);
    EXPECT_EQ(sidebar->selection(), selection);
    EXPECT_EQ(highlighted(), highlightedBefore);
    EXPECT_EQ(view().currentIndex(), current) << "the keyboard goes on from where it was";
    EXPECT_EQ(model->selectedMailboxID(), mailbox);
    EXPECT_EQ(model->activeTag(), tag);
    EXPECT_EQ(model->selectedMessageID(), focused);
    EXPECT_EQ(model->currentMessages(), listed);
    // Closing the popup keeps it from staying active into the next test.
    menu->close();
}

// Each case's name becomes the test-name suffix, so the names stay identifier-like.
INSTANTIATE_TEST_SUITE_P(
    Rows, SidebarRightClick,
    ::testing::Values(MenuCase{"AnotherTagWhileATagIsActive",
                               {},
                               "billing",
                               tagRow("urgent"),
                               {{"Show Messages Tagged urgent", true}}},
                      MenuCase{
                          "TheActiveTag", {}, "billing", tagRow("billing"), {{"Clear Tag Filter", true}}},
                      MenuCase{"ATagWhileAMailboxIsShown",
                               {mailboxRow("inbox")},
                               {},
                               tagRow("urgent"),
                               {{"Show Messages Tagged urgent", true}}},
                      MenuCase{"AnotherMailbox",
                               {mailboxRow("inbox")},
                               {},
                               mailboxRow("other"),
                               {{"Mark All as Read", true}, {"---"}, {"Delete 'other' Inbox", true}}},
                      MenuCase{"AMailboxWhileATagIsActive",
                               {},
                               "billing",
                               mailboxRow("other"),
                               {{"Mark All as Read", true}, {"---"}, {"Delete 'other' Inbox", true}}},
                      MenuCase{"AMailboxOutsideASeveralSelection",
                               {mailboxRow("inbox"), mailboxRow("other")},
                               {},
                               mailboxRow("junk"),
                               {{"Mark All as Read", true}, {"---"}, {"Delete 'junk' Inbox", true}}},
                      MenuCase{"AMailboxInsideASeveralSelection",
                               {mailboxRow("inbox"), mailboxRow("other")},
                               {},
                               mailboxRow("other"),
                               {{"Delete 2 Inboxes (5 messages)", true}}},
                      MenuCase{"TheTrashWhileAMailboxIsShown",
                               {mailboxRow("inbox")},
                               {},
                               mailboxRow(".Trash"),
                               {{"Mark All as Read", true}, {"---"}, {"Empty Trash", true}}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark::testing

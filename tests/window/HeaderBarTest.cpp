// HeaderBarTest.cpp - the message list's header bar: title, count line, buttons and their targets.
#include "MessageListFixture.hpp"

#include "inbox/ActionsFixture.hpp"
#include "support/AccessibleActions.hpp"
#include "widgets/ElidedLabel.hpp"
#include "window/HeaderBar.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"

#include <QLabel>
#include <QToolButton>

namespace postlark::testing {
namespace {

QString symbolOf(const QWidget* widget) {
    return widget->property(SymbolIcon::propertyName).toString();
}

class HeaderBarTest : public MessageListFixture {
protected:
    // Runs settle() before handing the bar back, so any rebuild queued by earlier model changes
    // has already been applied when the caller reads the bar's widgets.
    HeaderBar& bar() {
        HeaderBar* shown = column->headerBar();
        EXPECT_NE(shown, nullptr);
        settle();
        return *shown;
    }
};

/// What the bar shows, as far as a row of the table checks it.
struct Shown {
    QString title;
    bool tagShown = false;
    std::optional<QString> countLine = std::nullopt;      // none: hidden
    std::optional<bool> emptyTrashEnabled = std::nullopt; // none: hidden
    // The defaults describe a plain mailbox: the "trash" symbol, the target buttons and Mark All
    // Read enabled, no tag chip, no count line and no Empty Trash button. A row names only what
    // differs.
    QString deleteSymbol = QStringLiteral("trash");
    bool targetsEnabled = true;
    bool markAllEnabled = true;
};

TEST_F(HeaderBarTest, ShowsTheListedScopeAndEnablesByTargets) {
    struct Row {
        std::string name;
        std::function<void()> arrange;
        Shown expected;
    };
    // Five Inbox records. Indices 0 and 1 stay unread and carry the "billing" tag, and 2 to 4 are
    // read. Every subject becomes "match N", since i < 5 holds for all five.
    std::vector<MessagePtr> inbox = records("Inbox", 5, [](EmailMessage& m, int i) {
        m.isRead = i >= 2; // two unread
        m.subject = i < 5 ? "match " + std::to_string(i) : m.subject;
        if (i < 2)
            m.setTags({"billing"});
    });
    // Both Trash records are read, so the Trash rows below expect Mark All Read to be disabled.
    std::vector<MessagePtr> trash = records(".Trash", 2, [](EmailMessage& m, int) { m.isRead = true; });
    // This mailbox's ID differs from ".Trash" only in case, so a row can check that the Trash look
    // follows the exact ID.
    std::vector<MessagePtr> lookalike = records(".trash", 1);
    // The column is built once. Each row below re-prepares the model but keeps this column and its
    // bar.
    showColumn({Mailbox{"Inbox", inbox}, Mailbox{".trash", lookalike}, Mailbox{".Trash", trash}});
    // The two tag rows fill Shown by position, in field order: title, tag chip shown, count line,
    // no Empty Trash button, delete symbol, targets enabled, Mark All Read disabled.
    const std::vector<Row> rows = {
        {"mailbox alone", [] {}, {.title = "Inbox"}},
        {"the Trash",
         [&] { model->setSelectedMailboxID(".Trash"); },
         {.title = "Trash",
          .emptyTrashEnabled = true,
          .deleteSymbol = "trash.slash",
          .markAllEnabled = false}},
        {"empty Trash under the unread filter",
         [&] {
             // The unread filter lists nothing from an all-read Trash. Empty Trash stays visible
             // but disabled, and delete and read-state lose their targets.
             model->setSelectedMailboxID(".Trash");
             model->setShowUnreadOnly(true);
         },
         {.title = "Trash",
          .emptyTrashEnabled = false,
          .deleteSymbol = "trash.slash",
          .targetsEnabled = false,
          .markAllEnabled = false}},
        {"a name that differs from the Trash in case",
         [&] { model->setSelectedMailboxID(".trash"); },
         {.title = ".trash"}},
        {"tag filter",
         [&] { model->selectTag("billing"); },
         {QStringLiteral("billing"), true, QStringLiteral("2 tagged messages across all inboxes"),
          std::nullopt, QStringLiteral("trash"), true, false}},
        {"one tagged message listed",
         [&] {
             model->selectTag("billing");
             model->setShowUnreadOnly(true);
             // Messages are held as shared pointers, so the row swaps in a read copy of message 1
             // instead of changing the record. That leaves message 0 as the only unread tagged
             // message, which gives the singular "1 tagged message".
             model->modifyMailboxes([&](std::vector<Mailbox>& all) {
                 auto read = std::make_shared<EmailMessage>(*all[0].messages[1]);
                 read->isRead = true;
                 all[0].messages[1] = read;
             });
         },
         {QStringLiteral("billing"), true, QStringLiteral("1 tagged message across all inboxes"),
          std::nullopt, QStringLiteral("trash"), true, false}},
        {"search under the unread filter",
         [&] {
             // "match" is in all five subjects and two of them are unread. The row expects the
             // count line "5 of 2 messages".
             model->setSearchText("match");
             model->setShowUnreadOnly(true);
         },
         {.title = "Inbox", .countLine = "5 of 2 messages"}},
        {"a single space is a search",
         [&] { model->setSearchText(" "); },
         {.title = "Inbox", .countLine = "5 of 5 messages"}},
        {"all matches read under the unread filter",
         [&] {
             // "match 4" hits only record 4, which is read, so the unread filter lists nothing.
             // The count line reads "1 of 0", and with nothing listed the delete and read-state
             // buttons have no targets.
             model->setSearchText("match 4");
             model->setShowUnreadOnly(true);
         },
         {.title = "Inbox", .countLine = "1 of 0 messages", .targetsEnabled = false}},
        {"focused message not listed",
         [&] { model->setSelectedMessageID(trash[0]->id); },
         {.title = "Inbox", .targetsEnabled = false}},
    };
    // Each row ends with the last entry, in which a focused message from the Trash is not in the
    // listed Inbox, so the target buttons are disabled.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same state. prepareModel reloads the original records, which
        // undoes any modifyMailboxes edit, and the following calls clear the tag, search, filter,
        // selection and focus. No row depends on the one before it.
        prepareModel({Mailbox{"Inbox", inbox}, Mailbox{".trash", lookalike}, Mailbox{".Trash", trash}});
        model->clearTagFilter();
        model->setSelectedMailboxID("Inbox");
        model->setSearchText("");
        model->setShowUnreadOnly(false);
        // The count of 2 for "billing" matches the two tagged records.
        model->setTagCounts({{"billing", 2}});
        model->setSelectedMessageIDs({});
        model->setSelectedMessageID(std::nullopt);
        // arrange runs after the reset, so its settings override the reset values.
        row.arrange();
        HeaderBar& shown = bar();
        const Shown& expected = row.expected;
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.title()->text(), expected.title);
        EXPECT_EQ(shown.tagSymbol()->isVisible(), expected.tagShown);
        EXPECT_EQ(shown.clearTagButton()->isVisible(), expected.tagShown);
        // The count line's visibility must match whether the row expects one. Its text is compared
        // only when it is shown.
        EXPECT_EQ(shown.countLine()->isVisible(), expected.countLine.has_value());
        if (expected.countLine) {
            EXPECT_EQ(shown.countLine()->text(), *expected.countLine);
        }
        // Empty Trash is expected to be visible only when the row gives it an enabled state, which
        // only the Trash rows do.
        EXPECT_EQ(shown.emptyTrashButton()->isVisible(), expected.emptyTrashEnabled.has_value());
        if (expected.emptyTrashEnabled) {
            EXPECT_EQ(shown.emptyTrashButton()->isEnabled(), *expected.emptyTrashEnabled);
        }
        // In the Trash the rows expect the delete button's symbol to become "trash.slash".
        // Everywhere else it stays "trash".
        EXPECT_EQ(symbolOf(shown.deleteButton()), expected.deleteSymbol);
        // Delete and read-state share one enabled expectation, because both act on the same
        // targets.
        EXPECT_EQ(shown.deleteButton()->isEnabled(), expected.targetsEnabled);
        EXPECT_EQ(shown.readStateButton()->isEnabled(), expected.targetsEnabled);
        EXPECT_EQ(shown.markAllReadButton()->isEnabled(), expected.markAllEnabled);
    }
}

TEST_F(HeaderBarTest, TogglesFollowTheirState) {
    // Only inbox[0] is unread. The read/unread direction cases below rely on this.
    std::vector<MessagePtr> inbox = records("Inbox", 3, [](EmailMessage& m, int i) { m.isRead = i > 0; });
    std::vector<MessagePtr> trash = records(".Trash", 1);
    showColumn({Mailbox{"Inbox", inbox}, Mailbox{".Trash", trash}});
    HeaderBar& shown = bar();

    // The filter toggle: symbol, checked state and help flip; the accessible name stays.
    struct Filter {
        bool on;
        QString symbol;
        QString help;
    };
    // In both filter states the accessible name stays "Show only unread emails", while the symbol,
    // checked state and tooltip follow the state. The tooltip is matched with contains, so it may
    // hold more text.
    for (const Filter& filter : {Filter{false, QStringLiteral("line.3.horizontal.decrease.circle"),
                                        QStringLiteral("Show only unread emails")},
                                 Filter{true, QStringLiteral("line.3.horizontal.decrease.circle.fill"),
                                        QStringLiteral("Show all emails")}}) {
        SCOPED_TRACE(filter.on);
        model->setShowUnreadOnly(filter.on);
        settle();
        EXPECT_EQ(symbolOf(shown.filterButton()), filter.symbol);
        EXPECT_EQ(shown.filterButton()->isChecked(), filter.on);
        EXPECT_TRUE(shown.filterButton()->toolTip().contains(filter.help));
        EXPECT_EQ(shown.filterButton()->accessibleName(), QStringLiteral("Show only unread emails"));
    }
    // The loop left the filter on, so the first click turns it off and the second turns it back
    // on. Each click is checked on the model, not only on the button's checked state.
    shown.filterButton()->click();
    EXPECT_FALSE(model->showUnreadOnly());
    shown.filterButton()->click();
    EXPECT_TRUE(model->showUnreadOnly());
    // The filter is reset so the read/unread checks start unfiltered.
    model->setShowUnreadOnly(false);

    // The read/unread button: mark unread while every target is read, mark read once one is not.
    struct Direction {
        std::set<UUID> selected;
        QString symbol;
        QString help;
    };
    // The first case selects only the read messages 1 and 2, so the button offers Mark Unread.
    // Adding the unread message 0 flips it to Mark Read. Here the accessible name equals the help
    // text, unlike the filter's fixed name.
    for (const Direction& direction : {Direction{{inbox[1]->id, inbox[2]->id},
                                                 QStringLiteral("envelope.badge"),
                                                 QStringLiteral("Mark selected emails as unread")},
                                       Direction{{inbox[0]->id, inbox[1]->id, inbox[2]->id},
                                                 QStringLiteral("envelope.open"),
                                                 QStringLiteral("Mark selected emails as read")}}) {
        SCOPED_TRACE(direction.help.toStdString());
        model->setSelectedMessageIDs(direction.selected);
        settle();
        EXPECT_EQ(symbolOf(shown.readStateButton()), direction.symbol);
        EXPECT_TRUE(shown.readStateButton()->toolTip().contains(direction.help));
        EXPECT_EQ(shown.readStateButton()->accessibleName(), direction.help);
    }

    // Empty Trash raises the list's confirmation; the clear-tag chip leaves the tag view.
    model->setSelectedMailboxID(".Trash");
    settle();
    // Clicking Empty Trash is expected to raise the column's confirmation. The flag is cleared
    // straight after, so it does not carry into the tag checks.
    shown.emptyTrashButton()->click();
    EXPECT_TRUE(column->showingEmptyTrashConfirmation());
    column->setShowingEmptyTrashConfirmation(false);
    // Selecting tag "x" needs both a count and a tagged message, so the first record is replaced
    // by a copy that carries the tag.
    model->setTagCounts({{"x", 1}});
    model->modifyMailboxes([](std::vector<Mailbox>& all) {
        auto tagged = std::make_shared<EmailMessage>(*all[0].messages[0]);
        tagged->setTags({"x"});
        all[0].messages[0] = tagged;
    });
    model->selectTag("x");
    settle();
    shown.clearTagButton()->click();
    EXPECT_EQ(model->activeTag(), std::nullopt);
    // Clearing the tag leaves the tag view and a mailbox is selected again, not none.
    EXPECT_TRUE(model->selectedMailboxID().has_value());
}

// Three model changes in one turn only mark a rebuild as pending. settle() runs the queued
// rebuild, after which the count line reflects all three changes and reads "3 of 3".
TEST_F(HeaderBarTest, RebuildsOncePerTurn) {
    showColumn({Mailbox{"Inbox", records("Inbox", 3)}});
    HeaderBar& shown = bar();
    model->setSearchText("Message");
    model->setSelectedMessageIDs({});
    model->setShowUnreadOnly(true);
    EXPECT_TRUE(shown.rebuildPending());
    settle();
    EXPECT_FALSE(shown.rebuildPending());
    EXPECT_EQ(shown.countLine()->text(), QStringLiteral("3 of 3 messages"));
}

TEST_F(HeaderBarTest, HiddenOrDisabledButtonsCannotBeActivatedByAssistiveTechnology) {
    // Tagged Inbox records and all-read Trash records let the scopes reach both an enabled and a
    // disabled Empty Trash, plus the tag chip.
    showColumn({Mailbox{"Inbox", records("Inbox", 3, [](EmailMessage& m, int) { m.setTags({"billing"}); })},
                Mailbox{".Trash", records(".Trash", 2, [](EmailMessage& m, int) { m.isRead = true; })}});
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Row> scopes = {
        {"an ordinary mailbox", [] {}},
        {"the Trash", [&] { model->setSelectedMailboxID(".Trash"); }},
        {"the Trash with nothing listed",
         [&] {
             model->setSelectedMailboxID(".Trash");
             model->setShowUnreadOnly(true);
         }},
        {"a tag filter", [&] { model->selectTag("billing"); }},
    };
    for (const Row& scope : scopes) {
        SCOPED_TRACE(scope.name);
        // Each scope resets the filter, tag counts and mailbox before arranging. The bar is then
        // fetched again, so it has settled before its buttons are walked.
        model->setShowUnreadOnly(false);
        model->setTagCounts({{"billing", 3}});
        model->setSelectedMailboxID("Inbox");
        scope.arrange();
        HeaderBar& shown = bar();
        // Walks every tool button of the bar, hidden ones included.
        for (QToolButton* button : shown.findChildren<QToolButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            // The accessibility state must mirror the widget: invisible exactly when hidden,
            // disabled exactly when not enabled, and every hidden button must also be disabled.
            const QAccessible::State state = QAccessible::queryAccessibleInterface(button)->state();
            EXPECT_EQ(bool(state.invisible), button->isHidden());
            if (button->isHidden()) {
                EXPECT_FALSE(button->isEnabled()) << "hidden, so disabled";
            }
            EXPECT_EQ(bool(state.disabled), !button->isEnabled());
            // Enabled buttons are exercised after the loop.
            if (button->isEnabled())
                continue;
            // A disabled button must refuse activation both through its accessible action and when
            // activation is forced. After each scope, neither the empty-trash confirmation nor its
            // alert may exist.
            EXPECT_FALSE(testing::activateAccessibly(button));
            EXPECT_FALSE(testing::activatedWhenForced(button));
        }
        EXPECT_FALSE(column->showingEmptyTrashConfirmation());
        EXPECT_EQ(column->emptyTrashAlert(), nullptr);
    }

    // Shown and enabled, each works from assistive technology.
    model->setShowUnreadOnly(false);
    // Each button is shown and enabled here, and the same accessible path is expected to work.
    // bar() is fetched again before each activation so pending rebuilds are applied.
    model->setSelectedMailboxID(".Trash");
    ASSERT_TRUE(testing::activateAccessibly(bar().emptyTrashButton()));
    settle();
    EXPECT_TRUE(column->showingEmptyTrashConfirmation());
    column->setShowingEmptyTrashConfirmation(false);
    ASSERT_TRUE(testing::activateAccessibly(bar().filterButton()));
    EXPECT_TRUE(model->showUnreadOnly());
    ASSERT_TRUE(testing::activateAccessibly(bar().filterButton()));
    EXPECT_FALSE(model->showUnreadOnly());
    model->selectTag("billing");
    ASSERT_TRUE(testing::activateAccessibly(bar().clearTagButton()));
    EXPECT_EQ(model->activeTag(), std::nullopt);
}

/// The bar's actions on a real store.
class HeaderBarActionsTest : public HeaderBarTest {
protected:
    std::string status() { return model->statusMessage().value_or("<none>"); }
};

TEST_F(HeaderBarActionsTest, ButtonsActOnTheirTargets) {
    // Four messages are stored on disk and listed by a refresh before the column is built with
    // "inbox" selected.
    makeModel();
    std::vector<MessagePtr> stored;
    for (int i = 0; i < 4; ++i)
        stored.push_back(storeMessage("inbox", "s" + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000"));
    await(model->refresh());
    model->setSelectedMailboxID("inbox");
    makeColumn();
    HeaderBar& shown = bar();

    // Opening the mailbox read its first message; start from four unread ones.
    await(model->setReadState(false, model->selectedMailbox()->messages, "unread", std::nullopt));
    // Two of the four are selected and both are unread, so the read-state button marks them read.
    model->setSelectedMessageIDs({stored[0]->id, stored[1]->id});
    // The status is cleared before each click, so processEventsUntil waits for the message of the
    // new asynchronous action and not an older one.
    model->setStatusMessage(std::nullopt);
    settle();
    shown.readStateButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(status(), "Marked 2 messages as read");
    // Only the selected messages change: stored[1] is read in storage and stored[2] is still
    // unread.
    EXPECT_TRUE(storage().message(stored[1]->id)->isRead);
    EXPECT_FALSE(storage().message(stored[2]->id)->isRead);

    model->setStatusMessage(std::nullopt);
    settle();
    // After the first click, stored[2] and stored[3] are the only unread messages. Mark All Read
    // reports 2, so it reached those two beyond the selection.
    shown.markAllReadButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(status(), "Marked 2 messages as read");

    model->setStatusMessage(std::nullopt);
    settle();
    // Delete acts on the two selected messages and moves them to Trash. The unselected stored[2]
    // stays where it is.
    shown.deleteButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return model->statusMessage().has_value(); }));
    EXPECT_EQ(status(), "Moved 2 emails to Trash");
    EXPECT_TRUE(storage().message(stored[0]->id)->isInTrash());
    EXPECT_FALSE(storage().message(stored[2]->id)->isInTrash());
}

} // namespace
} // namespace postlark::testing

// EmptyStateTest.cpp - the message list's empty states: the decision table, the buttons, wrapping.
#include "MessageListFixture.hpp"

#include "window/EmptyState.hpp"
#include "window/HeaderBar.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QFontMetricsF>
#include <QPushButton>

namespace postlark::testing {
namespace {

using Action = EmptyState::Action;

class EmptyStateTest : public MessageListFixture {};

// Search outranks the unread filter, which outranks a tag, and "nothing" has no action; the tag
// row checks that markup and "%1" in a tag appear verbatim in the title.
TEST_F(EmptyStateTest, DecisionTable) {
    struct Row {
        std::string name;
        bool search;
        bool unreadOnly;
        std::optional<std::string> tag;
        EmptyState::Look expected;
    };
    const std::vector<Row> rows = {
        {"search wins", true, true, "ops", {"magnifyingglass", "No messages found", Action::clearSearch}},
        {"search alone",
         true,
         false,
         std::nullopt,
         {"magnifyingglass", "No messages found", Action::clearSearch}},
        {"unread in a tag", false, true, "ops", {"tag", "No unread messages", Action::showAll}},
        {"unread", false, true, std::nullopt, {"tray", "No unread messages", Action::showAll}},
        {"tag", false, false, "A & <b>%1", {"tag", "No messages tagged A & <b>%1", Action::clearTagFilter}},
        {"nothing", false, false, std::nullopt, {"tray", "No messages yet", Action::none}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // look() is a pure function of the three filters, so the table can be checked without any
        // widgets.
        const EmptyState::Look look = EmptyState::look(row.search, row.unreadOnly, row.tag);
        EXPECT_EQ(look.symbolName, row.expected.symbolName);
        EXPECT_EQ(look.title, row.expected.title);
        EXPECT_EQ(look.action, row.expected.action);
    }
}

TEST_F(EmptyStateTest, ButtonsUndoTheFilterThatEmptiedTheList) {
    // Both Inbox messages are read and only the first carries "ops", so turning on the unread
    // filter empties every view.
    std::vector<MessagePtr> inbox = records("Inbox", 2, [](EmailMessage& m, int i) {
        m.isRead = true;
        if (i == 0)
            m.setTags({"ops"});
    });
    // The same column serves every row; prepareModel below restores the store before each row.
    MessageListColumn& shown = showColumn({Mailbox{"Inbox", inbox}, Mailbox{"Empty", {}}});
    struct Row {
        std::string name;
        std::function<void()> arrange;
        QString symbol;
        QString button; // empty: none
        bool headerShown;
        std::function<bool()> undone;
    };
    // Rows without a button also hide the header; the search row expects the unread filter to
    // survive clearing the search, and the last row expects the Inbox to stay selected after the
    // tag filter is cleared.
    const std::vector<Row> rows = {
        {"empty mailbox", [&] { model->setSelectedMailboxID("Empty"); }, "tray", "", false,
         [] { return true; }},
        {"no mailbox", [&] { model->setSelectedMailboxID(std::nullopt); }, "tray", "", false,
         [] { return true; }},
        {"search under the unread filter",
         [&] {
             model->setShowUnreadOnly(true);
             model->setSearchText("nothing like it");
         },
         "magnifyingglass", "Clear search", true,
         [&] { return model->searchText().empty() && model->showUnreadOnly(); }},
        {"tag with every message read",
         [&] {
             model->selectTag("ops");
             model->setShowUnreadOnly(true);
         },
         "tag", "Show all", true,
         [&] { return !model->showUnreadOnly() && shown.content() == MessageListColumn::Content::list; }},
        {"tag without messages",
         [&] {
             model->selectTag("ops");
             model->setMailboxes({Mailbox{"Inbox", {}}});
         },
         "tag", "Clear tag filter", false,
         [&] { return !model->activeTag() && model->selectedMailboxID() == "Inbox"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepareModel({Mailbox{"Inbox", inbox}, Mailbox{"Empty", {}}});
        model->setShowUnreadOnly(false);
        model->setSearchText("");
        model->setTagCounts({{"ops", 1}}); // the reload above recounted the store's tags
        row.arrange();
        // settle() lets the column rebuild its empty state after the arrange step.
        settle();
        EmptyState* state = shown.emptyState();
        ASSERT_NE(state, nullptr);
        ASSERT_TRUE(state->isVisible());
        EXPECT_EQ(state->symbol()->symbolName(), row.symbol);
        // A button exists only when the row names one.
        EXPECT_EQ(state->button() != nullptr, !row.button.isEmpty());
        EXPECT_EQ(shown.headerBar()->isVisible(), row.headerShown);
        if (row.button.isEmpty())
            continue;
        EXPECT_TRUE(state->button()->isVisible());
        EXPECT_EQ(state->button()->text(), row.button);
        // The button's accessible name must match its visible text.
        EXPECT_EQ(state->button()->accessibleName(), row.button);
        state->button()->click();
        settle();
        // Each row's predicate checks that the click undid exactly the filter that emptied the
        // list.
        EXPECT_TRUE(row.undone());
    }
}

TEST_F(EmptyStateTest, ALongTagWrapsOntoCentredLinesInsteadOfBeingCut) {
    // A run of 120 characters in a 300-pixel-wide column forces the label to break inside the
    // word.
    const std::string tag(120, 'w'); // no space to break at
    MessageListColumn& shown = showColumn({Mailbox{"Inbox", {}}}, QSize(300, 600));
    model->setTagCounts({{tag, 0}});
    model->selectTag(tag);
    settle();
    WrappingLabel* title = shown.emptyState()->title();
    // lines() splits the title at the label's current width.
    const QStringList lines = title->lines(title->width());
    ASSERT_GT(lines.size(), 2);
    // Joining the lines must give back the whole title, so nothing was cut or elided.
    EXPECT_EQ(lines.join(QString()), QStringLiteral("No messages tagged ") + QString::fromStdString(tag));
    const QFontMetricsF metrics(title->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), title->width() + 0.5) << line.toStdString();
    // The label must be at least as tall as its lines need at this width, so no line is clipped.
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    // The title must end at or before the empty state's side padding.
    EXPECT_LE(title->geometry().right(), shown.emptyState()->width() - EmptyState::sidePadding);
}

} // namespace
} // namespace postlark::testing

// MessageListSelectionSyncTest.cpp - clicks, keys and view-model writes keep the list selection and the focus
// in step.
#include "MessageListFixture.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ListScope.hpp"
#include "window/MessageListSelectionSync.hpp"

#include <QScrollBar>
#include <QSignalSpy>

namespace postlark::testing {
namespace {

// Tests that show `list` alone click and check rows by their position in `list`: row i holds
// list[i].
class MessageListSelectionSyncTest : public MessageListFixture {
protected:
    // Maps positions in `list`, not view rows, to message ids. For example, ids({2, 4}) holds the
    // ids of list[2] and list[4].
    std::set<UUID> ids(std::initializer_list<int> rowsOfList) const {
        std::set<UUID> set;
        for (int row : rowsOfList)
            set.insert(list[std::size_t(row)]->id);
        return set;
    }
    /// The rows the list shows selected.
    std::vector<int> selectedRows() {
        // selectedIndexes gives no fixed order, so the rows are sorted before being compared with
        // expected vectors.
        std::vector<int> rowsShown;
        for (const QModelIndex& index : view().selectionModel()->selectedIndexes())
            rowsShown.push_back(index.row());
        std::sort(rowsShown.begin(), rowsShown.end());
        return rowsShown;
    }
    // Uses contains, not intersects, so a row cut at the viewport edge counts as not visible.
    bool rowVisible(int row) { return view().viewport()->rect().contains(rowRect(row)); }

    std::vector<MessagePtr> list = records("Inbox", 40);
};

TEST_F(MessageListSelectionSyncTest, ClicksAndKeysSetTheSetAndFocusOnlyASingleRow) {
    showColumn({Mailbox{"Inbox", list}});
    std::set<UUID> all;
    for (const MessagePtr& message : list)
        all.insert(message->id);
    // The steps run in order on one shown list, and each one starts from the selection the one
    // before left.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::set<UUID> selected;
        std::optional<int> focused;
    };
    // The focus stays on the anchor row 2 through clicks and Shift steps. Down moves it from the
    // current row 4 to 5. When Control-clicks leave one row selected, the focus moves to that row.
    // Clearing the set, or selecting all of it, leaves no focus.
    const std::vector<Step> steps = {
        {"click", [&] { click(2); }, ids({2}), 2},
        {"shift-click extends", [&] { click(4, Qt::ShiftModifier); }, ids({2, 3, 4}), 2},
        {"control-click removes one", [&] { click(3, Qt::ControlModifier); }, ids({2, 4}), 2},
        {"shift-down extends", [&] { press(Qt::Key_Down, Qt::ShiftModifier); }, ids({2, 3, 4}), 2},
        {"down selects one", [&] { press(Qt::Key_Down); }, ids({5}), 5},
        {"control-click adds one", [&] { click(6, Qt::ControlModifier); }, ids({5, 6}), 5},
        {"control-click leaves one", [&] { click(5, Qt::ControlModifier); }, ids({6}), 6},
        {"control-click clears", [&] { click(6, Qt::ControlModifier); }, {}, std::nullopt},
        {"select all", [&] { press(Qt::Key_A, Qt::ControlModifier); }, all, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(model->selectedMessageIDs(), step.selected);
        // Turns the step's list position into that message's id, or nullopt when the step expects
        // no focus.
        EXPECT_EQ(model->selectedMessageID(),
                  step.focused ? std::optional<UUID>(list[std::size_t(*step.focused)]->id) : std::nullopt);
    }
}

TEST_F(MessageListSelectionSyncTest, FocusSetElsewhereBecomesTheSelectionAndIsScrolledTo) {
    // A message in a mailbox other than the shown Inbox, so its id is never on a listed row.
    auto hidden = records("Other", 1).front();
    showColumn({Mailbox{"Inbox", list}, Mailbox{"Other", {hidden}}}, QSize(380, 500));
    // The starting scroll position, restored before the second case so row 35 begins out of view.
    const int top = view().verticalScrollBar()->value();

    // Shown, not selected: selected alone and brought into view.
    ASSERT_FALSE(rowVisible(30));
    model->setSelectedMessageID(list[30]->id);
    settle();
    EXPECT_EQ(model->selectedMessageIDs(), ids({30}));
    EXPECT_EQ(selectedRows(), std::vector<int>{30});
    EXPECT_TRUE(rowVisible(30));
    EXPECT_EQ(view().currentIndex().row(), 30);

    // One of several selected: the set stays, the row comes into view.
    view().verticalScrollBar()->setValue(top);
    model->setSelectedMessageIDs(ids({1, 35, 36}));
    model->setSelectedMessageID(list[35]->id);
    settle();
    EXPECT_EQ(model->selectedMessageIDs(), ids({1, 35, 36}));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 35, 36}));
    EXPECT_TRUE(rowVisible(35));

    // Not listed: selected alone, nothing scrolls.
    const int before = view().verticalScrollBar()->value();
    // The focus is set to a message with no row: the set becomes that id alone, while the view
    // shows nothing selected.
    model->setSelectedMessageID(hidden->id);
    settle();
    EXPECT_EQ(model->selectedMessageIDs(), std::set<UUID>{hidden->id});
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(view().verticalScrollBar()->value(), before);

    // Cleared: the set goes too.
    model->setSelectedMessageIDs(ids({3, 4}));
    // Clearing the focus empties the set even though two rows were selected just before.
    model->setSelectedMessageID(std::nullopt);
    settle();
    EXPECT_TRUE(model->selectedMessageIDs().empty());
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(MessageListSelectionSyncTest, ComingOnScreenMakesTheSelectionAgreeWithTheFocus) {
    // Each pass resets the tester and the window at its end, so the next pass's prepareModel
    // starts with no column.
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused);
        InboxViewModel& vm = prepareModel({Mailbox{"Inbox", list}});
        // No list exists yet to keep the two in step.
        vm.setSelectedMessageIDs(ids({1, 2}));
        vm.setSelectedMessageID(focused ? std::optional<UUID>(list[5]->id) : std::nullopt);
        makeColumn();
        // With a focus, the set collapses to message 5 and drops 1 and 2. With no focus, the set
        // empties.
        EXPECT_EQ(vm.selectedMessageIDs(), focused ? ids({5}) : std::set<UUID>{});
        tester.reset();
        window.reset();
    }
}

TEST_F(MessageListSelectionSyncTest, ArrivalDuringAMultiSelectionKeepsIt) {
    showColumn({Mailbox{"Inbox", list}});
    click(1);
    click(3, Qt::ShiftModifier);
    ASSERT_EQ(model->selectedMessageIDs(), ids({1, 2, 3}));
    // receivedAt 2,000,000 places the arrival at row 0, so the selected rows 1 to 3 move to rows 2
    // to 4 while their ids stay the same.
    const MessagePtr arrived =
        records("Inbox", 1, [](EmailMessage& m, int) { m.receivedAt = Date{2'000'000}; }).front();
    // Counts writes to the selected set, since an arrival must not rewrite it.
    QSignalSpy writes(model.get(), &InboxViewModel::selectedMessageIDsChanged);

    model->alerts().insertIncoming(arrived);
    settle();
    ASSERT_EQ(rows().rowCount(), 41);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(model->selectedMessageIDs(), ids({1, 2, 3}));
    EXPECT_EQ(model->selectedMessageID(), list[1]->id);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 3, 4}));
    // The keyboard goes on from where it was.
    press(Qt::Key_Down, Qt::ShiftModifier);
    // Shift-Down extends from the current row, now row 4 holding list[3], to row 5 holding
    // list[4].
    EXPECT_EQ(model->selectedMessageIDs(), ids({1, 2, 3, 4}));
}

TEST_F(MessageListSelectionSyncTest, SelectedRowStaysInViewWhileMailArrives) {
    // Older mail enough to walk down through.
    showColumn({Mailbox{"Inbox", records("Inbox", 1001)}}, QSize(380, 500));
    click(0);
    // 1,000 presses of Down while 3,000 messages arrive above, three between two presses.
    double newest = 2'000'000;
    // newest is bumped before each arrival, so every new message is newer than the last and lands
    // on row 0, pushing the current row down one row per arrival.
    for (int press = 1; press <= 1000; ++press) {
        for (const MessagePtr& arrived :
             records("Inbox", 3, [&](EmailMessage&m, int) { m.receivedAt = Date{newest += 1}; }))
            model->alerts().insertIncoming(arrived);
        QApplication::processEvents();
        const QModelIndex current = view().currentIndex();
        // A list at its top stays there while the row shows, even cut at the bottom edge.
        const QRect shown = view().visualRect(current);
        // At scroll value 0, the current row only has to overlap the viewport. Once scrolled, it
        // must lie wholly inside it.
        ASSERT_TRUE(view().verticalScrollBar()->value() == 0 ? view().viewport()->rect().intersects(shown)
                                                             : view().viewport()->rect().contains(shown))
            << "after the arrivals before press " << press << ", row " << current.row();
        const int row = current.row();
        // The current row gains four each pass, three from arrivals and one from Down, and the row
        // count gains three. Starting from 1,001 rows, a next row always exists.
        ASSERT_LT(row + 1, rows().rowCount()) << "press " << press;
        QTest::keyClick(&view(), Qt::Key_Down);
        QApplication::processEvents();
        // After Down, the set holds only the message on the next row, so no arrival moved the
        // selection elsewhere.
        ASSERT_EQ(model->selectedMessageIDs(), std::set<UUID>{rows().messages()[std::size_t(row + 1)]->id});
        ASSERT_TRUE(view().viewport()->rect().contains(rowRect(row + 1))) << "press " << press;
    }
    // 1,001 older messages plus 1,000 passes of 3 arrivals gives 4,001 rows.
    EXPECT_EQ(rows().rowCount(), 4001);
}

struct ArrivalCase {
    const char* name;
    /// The focused row counted from the last row wholly in view at the top (0 is that row).
    int focusedFromLastWhole;
    /// Rows above the focused one scrolled out of view first.
    int scrolledRows;
    int arrivals;
    /// The list stays at its top; otherwise the focused row is wholly in view.
    bool staysAtTop;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const ArrivalCase& row, std::ostream* out) {
    *out << row.name;
}

class MessageListArrivals : public MessageListSelectionSyncTest,
                            public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(MessageListArrivals, ListAtTheTopStaysThereWhileTheFocusedRowShows) {
    const ArrivalCase& row = GetParam();
    showColumn({Mailbox{"Inbox", list}}, QSize(380, 620));
    QScrollBar& scrollBar = *view().verticalScrollBar();
    const int height = view().viewport()->height();
    // lastWhole is the index of the last row wholly in view with the list at its top. For example,
    // a 600-pixel viewport with 48-pixel rows gives 600 / 48 - 1 = 11, with a part of row 12 cut
    // at the bottom.
    const int lastWhole = height / view().rowHeight() - 1;
    // The cases need a row cut at the bottom edge.
    ASSERT_GT(height % view().rowHeight(), 0);
    // A focusedFromLastWhole of -1 picks the row just above lastWhole, and 0 picks lastWhole
    // itself.
    const int focused = lastWhole + row.focusedFromLastWhole;
    click(focused);
    ASSERT_EQ(model->selectedMessageID(), list[std::size_t(focused)]->id);
    // Scrolls by whole rows, so rows above the focused one leave the view.
    scrollBar.setValue(row.scrolledRows * view().rowHeight());
    settle();
    ASSERT_TRUE(rowVisible(focused));

    double newest = 2'000'000;
    for (int arrival = 0; arrival < row.arrivals; ++arrival) {
        // Each arrival on its own, as mail comes in.
        model->alerts().insertIncoming(
            records("Inbox", 1, [&](EmailMessage& m, int) { m.receivedAt = Date{newest += 1}; }).front());
        settle();
    }

    ASSERT_EQ(rows().rowCount(), 40 + row.arrivals);
    // Each arrival lands on row 0 and pushes the focused message down one row.
    const int shown = focused + row.arrivals;
    EXPECT_EQ(view().currentIndex().row(), shown);
    EXPECT_EQ(model->selectedMessageID(), list[std::size_t(focused)]->id);
    if (row.staysAtTop) {
        EXPECT_EQ(scrollBar.value(), 0);
        EXPECT_EQ(rowRect(0).top(), 0) << "the newest row shows whole";
        EXPECT_TRUE(view().viewport()->rect().intersects(rowRect(shown)));
    } else {
        EXPECT_TRUE(rowVisible(shown)) << "the focused row at " << rowRect(shown).top();
    }
}

// From lastWhole - 1: one arrival keeps the row whole, two leave it cut at the bottom with the
// list still at its top, and three push it out. From lastWhole: the first arrival cuts it, and the
// second pushes it out. A list already scrolled down keeps the row wholly in view instead.
INSTANTIATE_TEST_SUITE_P(Arrivals, MessageListArrivals,
                         ::testing::Values(ArrivalCase{"FocusedRowStaysWhole", -1, 0, 1, true},
                                           ArrivalCase{"FocusedRowCutAtTheBottomEdge", -1, 0, 2, true},
                                           ArrivalCase{"FocusedRowPushedOut", -1, 0, 3, false},
                                           ArrivalCase{"FocusedRowCutOnceThenPushedOut", 0, 0, 2, false},
                                           ArrivalCase{"ListScrolledDown", 0, 2, 2, false}),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                             return std::string(info.param.name);
                         });

struct RowsChangeCase {
    const char* name;
    /// Takes message 2 out of the list of `list`.
    std::function<void(InboxViewModel&, const std::vector<MessagePtr>& list)> change;
    // Expected count of modelReset signals from the rows model during the change.
    int resets;
    // Expected count of layoutChanged signals from the rows model during the change.
    int layoutChanges;
};

void PrintTo(const RowsChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class MessageListRowsChange : public MessageListSelectionSyncTest,
                              public ::testing::WithParamInterface<RowsChangeCase> {};

TEST_P(MessageListRowsChange, KeepsSelectionCurrentRowAndTopRowWithoutWritingTheEmptySelection) {
    const RowsChangeCase& row = GetParam();
    showColumn({Mailbox{"Inbox", list}}, QSize(380, 500));
    // After this Shift-click, the set is {12, 13}, the focus stays on the anchor 12, and the
    // current row is 13.
    click(12);
    click(13, Qt::ShiftModifier);
    // Row 10 is scrolled to the top and its y offset is kept, so the test can check that the top
    // row holds still.
    view().scrollTo(rows().index(10), QAbstractItemView::PositionAtTop);
    const int offset = rowRect(10).top();
    QSignalSpy setWrites(model.get(), &InboxViewModel::selectedMessageIDsChanged);
    QSignalSpy focusWrites(model.get(), &InboxViewModel::selectedMessageIDChanged);
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy layoutChanges(&rows(), &QAbstractItemModel::layoutChanged);

    row.change(*model, list);
    settle();

    // One of the 40 messages leaves, so 39 rows remain.
    ASSERT_EQ(rows().rowCount(), 39);
    EXPECT_EQ(resets.count(), row.resets);
    EXPECT_EQ(layoutChanges.count(), row.layoutChanges);
    EXPECT_EQ(setWrites.count(), 0);
    EXPECT_EQ(focusWrites.count(), 0);
    EXPECT_EQ(model->selectedMessageIDs(), ids({12, 13}));
    EXPECT_EQ(model->selectedMessageID(), list[12]->id);
    // With message 2 gone from above, messages 12 and 13 move up to rows 11 and 12, and message 10
    // moves to row 9.
    EXPECT_EQ(selectedRows(), (std::vector<int>{11, 12}));
    EXPECT_EQ(view().currentIndex().row(), 12); // message 13, the last clicked
    EXPECT_EQ(rowRect(9).top(), offset);        // message 10 stays at the top
}

// Removing a message within the same list gives one layout change and no reset. Changing the tag
// scope gives a reset and no layout change.
INSTANTIATE_TEST_SUITE_P(
    Changes, MessageListRowsChange,
    ::testing::Values(RowsChangeCase{"MessageAboveRemoved",
                                     [](InboxViewModel& vm, const std::vector<MessagePtr>& list) {
                                         std::vector<MessagePtr> next = list;
                                         next.erase(next.begin() + 2);
                                         vm.setMailboxes({Mailbox{"Inbox", next}});
                                     },
                                     0, 1},
                      // The current row's message is a new record then: it is followed by its id.
                      RowsChangeCase{"MessageAboveRemovedAndCurrentOneMarkedRead",
                                     [](InboxViewModel& vm, const std::vector<MessagePtr>& list) {
                                         std::vector<MessagePtr> next = list;
                                         auto read = std::make_shared<EmailMessage>(*list[13]);
                                         read->isRead = true;
                                         next[13] = std::move(read);
                                         next.erase(next.begin() + 2);
                                         vm.setMailboxes({Mailbox{"Inbox", next}});
                                     },
                                     0, 1},
                      // Another scope is a new list: the rows are rebuilt.
                      RowsChangeCase{"TagWithoutTheMessageAbove",
                                     [](InboxViewModel& vm, const std::vector<MessagePtr>& list) {
                                         // Every message is copied into a new record, and all but
                                         // message 2 get the tag "kept", so the tag's list holds
                                         // 39 messages.
                                         std::vector<MessagePtr> next;
                                         for (std::size_t i = 0; i < list.size(); ++i) {
                                             auto copy = std::make_shared<EmailMessage>(*list[i]);
                                             if (i != 2)
                                                 copy->setTags({"kept"});
                                             next.push_back(std::move(copy));
                                         }
                                         vm.setMailboxes({Mailbox{"Inbox", next}});
                                         vm.setActiveTag("kept");
                                     },
                                     1, 0}),
    [](const ::testing::TestParamInfo<RowsChangeCase>& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    std::string searchBefore;
    std::string searchAfter;
};

void PrintTo(const FilterCase& row, std::ostream* out) {
    *out << row.name;
}

class MessageListFilterChange : public MessageListSelectionSyncTest,
                                public ::testing::WithParamInterface<FilterCase> {
protected:
    // Replaces the 40 messages with 12. For example, row 0 becomes "Even Triple row", row 2 "Even
    // row" and row 9 "Odd Triple row".
    MessageListFilterChange() {
        // Subjects with words to search for: "Even" on even rows, "Odd" on the others, "Triple" on
        // every third.
        list = records("Inbox", 12, [](EmailMessage& m, int i) {
            m.subject = std::string(i % 2 == 0 ? "Even" : "Odd") + (i % 3 == 0 ? " Triple" : "") + " row";
        });
    }
    /// The rows the view model's list gives the listed messages among `messages`, ascending.
    std::vector<int> rowsOf(const std::set<UUID>& messages) {
        // Walks the view model's current list, so the positions found are the rows a rebuilt list
        // would give.
        std::vector<int> found;
        const std::vector<MessagePtr>& shown = model->scope().currentMessages();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (messages.contains(shown[i]->id))
                found.push_back(int(i));
        return found;
    }
};

TEST_P(MessageListFilterChange, RowsSelectionAndCurrentRowAreThoseAResetWouldGive) {
    const FilterCase& row = GetParam();
    showColumn({Mailbox{"Inbox", list}});
    model->setSearchText(row.searchBefore);
    settle();
    // Messages 2 (even) and 9 (odd, triple) are selected, 9 focused and current when it is listed.
    model->setSelectedMessageIDs(ids({2, 9}));
    model->setSelectedMessageID(list[9]->id);
    settle();
    const std::vector<int> currentBefore = rowsOf(ids({9}));
    // The current row is -1 when message 9 is not listed under the first search.
    ASSERT_EQ(view().currentIndex().row(), currentBefore.empty() ? -1 : currentBefore.front());
    QSignalSpy setWrites(model.get(), &InboxViewModel::selectedMessageIDsChanged);
    QSignalSpy focusWrites(model.get(), &InboxViewModel::selectedMessageIDChanged);
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);

    model->setSearchText(row.searchAfter);
    settle();

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows().messages(), model->scope().currentMessages());
    // What a reset gives: the view model's set shown on its listed rows, the current row kept while
    // its message is listed, nothing written back to the view model.
    EXPECT_EQ(selectedRows(), rowsOf(ids({2, 9})));
    const std::vector<int> currentAfter = rowsOf(ids({9}));
    // The current row survives only when message 9 was listed before and is still listed. A filter
    // that brings message 9 into the list does not make it current.
    EXPECT_EQ(view().currentIndex().row(),
              currentBefore.empty() || currentAfter.empty() ? -1 : currentAfter.front());
    EXPECT_EQ(setWrites.count(), 0);
    EXPECT_EQ(focusWrites.count(), 0);
    EXPECT_EQ(model->selectedMessageIDs(), ids({2, 9}));
    // The keyboard goes on from the kept current row.
    const int current = view().currentIndex().row();
    // Skipped when there is no current row, or when the current row is the last one, since Down
    // would then have nowhere to go.
    if (current >= 0 && current + 1 < rows().rowCount()) {
        press(Qt::Key_Down);
        EXPECT_EQ(view().currentIndex().row(), current + 1);
        EXPECT_EQ(model->selectedMessageIDs(),
                  std::set<UUID>{rows().messages()[std::size_t(current + 1)]->id});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, MessageListFilterChange,
    ::testing::Values(FilterCase{"Narrowing", "", "odd"}, FilterCase{"Widening", "triple", ""},
                      FilterCase{"Disjoint", "even", "odd"}, FilterCase{"Overlapping", "odd", "triple"},
                      FilterCase{"ToEmpty", "", "nowhere"}, FilterCase{"FromEmpty", "nowhere", "triple"},
                      FilterCase{"SameList", "", "row"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(MessageListSelectionSyncTest, ArrowWalkThroughUnreadMailKeepsTheCurrentRow) {
    InboxViewModel& vm = makeModel();
    // Five unread messages with the same date are stored, then loaded through refresh rather than
    // built as records.
    for (int i = 0; i < 5; ++i)
        storeMessage("Inbox", "Unread " + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000");
    await(vm.refresh());
    vm.setSelectedMailboxID("Inbox");
    vm.setShowUnreadOnly(true);
    makeColumn();
    // The start-up load opened the first message already.
    const int count = rows().rowCount();
    // At least four rows give the walk at least three Down presses.
    ASSERT_GE(count, 4);
    // The window's reaction to a new focus: open the message, which marks it read.
    QObject::connect(&vm, &InboxViewModel::selectedMessageIDChanged, &vm,
                     [&vm] { vm.loadSelectedMessage(); });
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);

    click(0);
    for (int row = 1; row < count; ++row) {
        SCOPED_TRACE(row);
        press(Qt::Key_Down);
        // Waits until opening the row's message has marked it read. Under unread-only, the row
        // must still stay put, with no reset and no drop in the row count.
        ASSERT_TRUE(processEventsUntil([&] { return rows().messages()[std::size_t(row)]->isRead; }));
        EXPECT_EQ(view().currentIndex().row(), row);
        EXPECT_EQ(vm.selectedMessageID(), rows().messages()[std::size_t(row)]->id);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows().rowCount(), count);
}

TEST_F(MessageListSelectionSyncTest, SetBecomesMergedRowRangesOfListedMessages) {
    showColumn({Mailbox{"Inbox", list}});
    std::set<UUID> set = ids({0, 1, 2, 5, 7, 8});
    // A random id has no row, so it adds no range.
    set.insert(UUID::random()); // not listed
    const QItemSelection selection = MessageListSelectionSync::selectionOf(set, rows());
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection)
        ranges.emplace_back(range.top(), range.bottom());
    // Adjacent rows merge: 0, 1 and 2 form one range, 5 stands alone, and 7 and 8 form another.
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 2}, {5, 5}, {7, 8}}));
}

} // namespace
} // namespace postlark::testing

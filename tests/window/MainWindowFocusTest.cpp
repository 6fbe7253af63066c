// MainWindowFocusTest.cpp - wherever the focused message moves, the whole window shows it as the list's
// selection: selection model, painted highlight and accessible state agree, the opened row is in view.
#include "inbox/ArrivalAlerts.hpp"
#include "inbox/InboxFixture.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageOperations.hpp"
#include "window/MailboxSidebar.hpp"
#include "window/MainWindow.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"
#include "window/SidebarListView.hpp"
#include "window/SidebarModel.hpp"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace postlark::testing {
namespace {

/// The window at its minimum size on a store of "alpha" (30 messages) and "beta" (3), after the
/// start-up load: nothing was chosen by hand.
class MainWindowFocusTest : public InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        for (int i = 0; i < 30; ++i)
            storeMessage("alpha", "Alpha " + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000");
        for (int i = 0; i < 3; ++i)
            storeMessage("beta", "Beta " + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000");
        // As at start-up: the window is up before the first load ends.
        showWindow();
        await(model->refresh());
        settle();
    }

    ~MainWindowFocusTest() override { window.reset(); }

    void showWindow() {
        window =
            std::make_unique<MainWindow>(*model, MainWindow::Services{clipboard, defaults, {}, nullptr, {}});
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
    }

    /// Lets queued snapshots, loads and paints run.
    static void settle() { processEventsFor(std::chrono::milliseconds(40)); }

    MessageListColumn& column() { return *qobject_cast<MessageListColumn*>(window->listColumn()); }
    MessageListView& view() { return *column().listView(); }
    MessageListModel& rows() { return *column().listModel(); }
    MailboxSidebar& sidebar() { return *qobject_cast<MailboxSidebar*>(window->sidebarColumn()); }
    MessagePtr listed(int row) { return rows().messages().at(std::size_t(row)); }
    bool rowVisible(int row) {
        return view().viewport()->rect().contains(view().visualRect(rows().index(row)));
    }
    void clickRow(int row) {
        view().scrollTo(rows().index(row));
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {},
                          view().visualRect(rows().index(row)).center());
        settle();
    }

    /// The selection model, the painted highlight and the accessible state of every listed row agree
    /// with `selectedMessageIDs`.
    void expectSelectionShown() {
        const std::set<UUID>& selected = model->selectedMessageIDs();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view());
        ASSERT_TRUE(list && list->tableInterface());
        ASSERT_EQ(rows().messages(), model->scope().currentMessages()) << "the rows are current";
        for (int row = 0; row < rows().rowCount(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const UUID& id = listed(row)->id;
            const bool inSet = selected.contains(id);
            EXPECT_EQ(view().selectionModel()->isSelected(rows().index(row)), inSet);
            EXPECT_EQ(MessageListColumn::isRowSelected(*model, id), inSet);
            QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
            ASSERT_TRUE(cell);
            EXPECT_EQ(bool(cell->state().selected), inSet);
        }
    }

    /// The message the detail column shows is the focused one, selected and in view; with
    /// `cutAtTheTop`, a list at its top may show it cut at the bottom edge.
    void expectOpenedShown(const MessagePtr& expected, bool cutAtTheTop = false) {
        const MessagePtr opened = model->scope().selectedMessage();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->subject, expected->subject);
        EXPECT_EQ(model->selectedMessageID(), opened->id) << "the opened message is the focused one";
        EXPECT_TRUE(model->selectedMessageIDs().contains(opened->id));
        const std::optional<int> row = rows().row(opened->id);
        ASSERT_TRUE(row);
        if (cutAtTheTop && view().verticalScrollBar()->value() == 0)
            EXPECT_TRUE(view().viewport()->rect().intersects(view().visualRect(rows().index(*row))))
                << "row " << *row;
        else
            EXPECT_TRUE(rowVisible(*row)) << "row " << *row;
        EXPECT_EQ(view().currentIndex().row(), *row) << "the keyboard goes on from it";
    }

    std::unique_ptr<MainWindow> window;
};

/// What the rows of the tables below reach of the fixture.
class FocusTableRow : public MainWindowFocusTest {
public:
    using MainWindowFocusTest::await;
    using MainWindowFocusTest::clickRow;
    using MainWindowFocusTest::listed;
    using MainWindowFocusTest::model;
    using MainWindowFocusTest::rows;
    using MainWindowFocusTest::rowVisible;
    using MainWindowFocusTest::settle;
    using MainWindowFocusTest::showWindow;
    using MainWindowFocusTest::sidebar;
    using MainWindowFocusTest::storage;
    using MainWindowFocusTest::storeMessage;
    using MainWindowFocusTest::view;
    using MainWindowFocusTest::window;

    std::set<UUID> ids(std::initializer_list<int> rowsOfList) {
        std::set<UUID> set;
        for (int row : rowsOfList)
            set.insert(listed(row)->id);
        return set;
    }
    int scrollValue() { return view().verticalScrollBar()->value(); }
};

/// A move of the focus the program makes; `act` answers the message it must end on.
struct ProgramMoveCase {
    const char* name;
    std::function<MessagePtr(FocusTableRow&)> act;
    /// Arrivals keep a list at its top while the focused row still shows there.
    bool cutAtTheTop = false;
};

void PrintTo(const ProgramMoveCase& row, std::ostream* out) {
    *out << row.name;
}

class ProgramMovesTheFocus : public FocusTableRow, public ::testing::WithParamInterface<ProgramMoveCase> {};

TEST_P(ProgramMovesTheFocus, OpenedMessageIsSelectedHighlightedAndInView) {
    const MessagePtr expected = GetParam().act(*this);
    settle();
    ASSERT_TRUE(expected);
    expectSelectionShown();
    expectOpenedShown(expected, GetParam().cutAtTheTop);
    EXPECT_TRUE(storage().message(expected->id)->isRead) << "opened, so read";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ProgramMovesTheFocus,
    ::testing::Values(
        // The start-up load focuses the newest message of the first mailbox.
        ProgramMoveCase{"StartUp", [](auto& t) { return t.listed(0); }},
        // The data-changed reload after an HTTP client deleted the focused message focuses the newest
        // of the same mailbox, scrolled back to the top.
        ProgramMoveCase{"FocusedDeletedOverHTTP",
                        [](auto& t) {
                            t.clickRow(20);
                            const MessagePtr focused = t.listed(20);
                            t.storage().deletePermanently(*focused);
                            // What the data-changed handler runs.
                            t.await(t.model->refresh());
                            return t.listed(0);
                        }},
        // Mail for a mailbox not on screen leaves the focus where it was, still shown.
        ProgramMoveCase{"ArrivalInAnotherMailbox",
                        [](auto& t) {
                            const MessagePtr focused = t.listed(0);
                            t.await(t.model->alerts().handleIncoming(
                                t.storeMessage("gamma", "Gamma", "Mon, 1 Jan 2024 10:00:00 +0000")));
                            return focused;
                        }},
        ProgramMoveCase{"ArrivalInTheShownMailbox",
                        [](auto& t) {
                            t.clickRow(2);
                            const MessagePtr focused = t.listed(2);
                            t.await(t.model->alerts().handleIncoming(
                                t.storeMessage("alpha", "Alpha new", "Mon, 1 Jan 2024 10:00:00 +0000")));
                            return focused;
                        },
                        true},
        // A click on another mailbox opens its newest message, so that one is focused.
        ProgramMoveCase{"MailboxClicked",
                        [](auto& t) {
                            SidebarListView& list = *t.sidebar().listView();
                            const int row = *t.sidebar().listModel()->rowOf(SidebarRow::mailbox("beta"));
                            QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                                              list.visualRect(list.model()->index(row, 0)).center());
                            t.settle();
                            EXPECT_EQ(t.model->selectedMailboxID(), "beta");
                            return t.listed(0);
                        }},
        ProgramMoveCase{"MailboxChosenByTheViewModel",
                        [](auto& t) {
                            t.clickRow(5);
                            t.model->setSelectedMailboxID("beta");
                            t.settle();
                            return t.listed(0);
                        }},
        // The reload after the shown mailbox was deleted shows the next one, its newest focused.
        ProgramMoveCase{"ShownMailboxDeleted",
                        [](auto& t) {
                            t.clickRow(5);
                            t.await(t.model->operations().deleteMailbox(*t.model->scope().selectedMailbox()));
                            t.settle();
                            EXPECT_EQ(t.model->selectedMailboxID(), "beta");
                            return t.listed(0);
                        }},
        // Choosing a tag that the focused message does not carry focuses the tag's first message.
        ProgramMoveCase{"TagChosen",
                        [](auto& t) {
                            const MessagePtr tagged = t.model->mailboxes().at(1).messages.at(1);
                            t.await(t.model->operations().addTag("billing", tagged));
                            t.model->scope().selectTag("billing");
                            t.settle();
                            EXPECT_EQ(t.listed(0)->id, tagged->id);
                            return t.listed(0);
                        }},
        // Turning the unread filter on hides the opened (read) message: the first unread one is focused.
        ProgramMoveCase{"UnreadFilterHidesTheFocused",
                        [](auto& t) {
                            t.model->setShowUnreadOnly(true);
                            t.settle();
                            return t.listed(0);
                        }}),
    [](const ::testing::TestParamInfo<ProgramMoveCase>& info) { return std::string(info.param.name); });

/// One edge case of keeping the selection and the focus in step, driven through the view model.
struct SyncCase {
    const char* name;
    /// Acts on the window (its list shows "alpha", the newest message focused); checks the focus
    /// and the set itself.
    std::function<void(FocusTableRow&)> act;
};

void PrintTo(const SyncCase& row, std::ostream* out) {
    *out << row.name;
}

class SelectionSyncThroughTheViewModel : public FocusTableRow,
                                         public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SelectionSyncThroughTheViewModel, EndsWithTheListShowingTheSet) {
    GetParam().act(*this);
    settle();
    expectSelectionShown();
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SelectionSyncThroughTheViewModel,
    ::testing::Values(SyncCase{"OneRowSelected",
                               [](auto& t) {
                                   t.model->setSelectedMessageIDs(t.ids({22}));
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageID(), t.listed(22)->id);
                                   EXPECT_TRUE(t.rowVisible(22));
                               }},
                      SyncCase{"SelectionExtended",
                               [](auto& t) {
                                   t.model->setSelectedMessageIDs(t.ids({0, 1, 2}));
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageID(), t.listed(0)->id);
                               }},
                      SyncCase{"EveryRowDeselected",
                               [](auto& t) {
                                   t.model->setSelectedMessageIDs({});
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageID(), std::nullopt);
                               }},
                      SyncCase{"ShownUnselectedMessageFocused",
                               [](auto& t) {
                                   t.model->setSelectedMessageID(t.listed(25)->id);
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageIDs(), t.ids({25}));
                                   EXPECT_TRUE(t.rowVisible(25));
                               }},
                      SyncCase{"UnlistedMessageFocused",
                               [](auto& t) {
                                   const UUID hidden = t.model->mailboxes().at(1).messages.front()->id;
                                   const int before = t.scrollValue();
                                   t.model->setSelectedMessageID(hidden);
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageIDs(), std::set<UUID>{hidden});
                                   EXPECT_EQ(t.scrollValue(), before) << "nothing to scroll to";
                               }},
                      SyncCase{"OneOfSeveralSelectedFocused",
                               [](auto& t) {
                                   t.model->setSelectedMessageIDs(t.ids({0, 25, 26}));
                                   t.model->setSelectedMessageID(t.listed(25)->id);
                                   t.settle();
                                   EXPECT_EQ(t.model->selectedMessageIDs(), t.ids({0, 25, 26}));
                                   EXPECT_TRUE(t.rowVisible(25));
                               }},
                      SyncCase{"FocusCleared",
                               [](auto& t) {
                                   t.model->setSelectedMessageIDs(t.ids({3, 4}));
                                   t.model->setSelectedMessageID(std::nullopt);
                                   t.settle();
                                   EXPECT_TRUE(t.model->selectedMessageIDs().empty());
                               }},
                      // A new window on a state no list kept in step.
                      SyncCase{"ComingOnScreenWithAnUnselectedFocus",
                               [](auto& t) {
                                   const UUID focused = t.listed(27)->id;
                                   t.window.reset();
                                   t.model->setSelectedMessageIDs({});
                                   t.model->setSelectedMessageID(focused);
                                   t.showWindow();
                                   EXPECT_EQ(t.model->selectedMessageIDs(), std::set<UUID>{focused});
                               }},
                      SyncCase{"ComingOnScreenWithoutAFocus",
                               [](auto& t) {
                                   const std::set<UUID> some = t.ids({1, 2});
                                   t.window.reset();
                                   t.model->setSelectedMessageIDs(some);
                                   t.model->setSelectedMessageID(std::nullopt);
                                   t.showWindow();
                                   EXPECT_TRUE(t.model->selectedMessageIDs().empty());
                               }}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark::testing

// MailboxSidebarTest.cpp - the sidebar's selection, drags, empty state and footer on a real view model.
#include "SidebarFixture.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/ListScope.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "widgets/ElidedLabel.hpp"
#include "window/ServerFooter.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/WindowPalette.hpp"

#include <QContextMenuEvent>
#include <QDirIterator>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>

#include <filesystem>
#include <set>

namespace postlark::testing {
namespace {

class MailboxSidebarTest : public SidebarFixture {};

TEST_F(MailboxSidebarTest, SelectionFollowsClicksAndTheViewModel) {
    // Three mailboxes and two tags with counts. Mailbox "a" is selected before the sidebar is
    // built.
    prepareModel({Mailbox{"a", sidebarRecords("a", 2)}, Mailbox{"b", sidebarRecords("b", 1)},
                  Mailbox{"c", sidebarRecords("c", 1)}},
                 {{"invoice", 1}, {"receipt", 1}});
    model->setSelectedMailboxID("a");
    makeSidebar();
    struct Step {
        const char* name;
        std::function<void()> act;
        QSet<SidebarRow> selection;
        std::optional<std::string> mailbox;
        std::optional<std::string> tag;
    };
    // Steps run in order, each from the state the previous one left. A ctrl-click on c keeps b as
    // the model's mailbox while both rows show as selected. A ctrl-click on a tag drops the
    // mailbox rows. Clearing the tag filter selects the first mailbox, a. A new mailbox arriving
    // keeps c selected.
    const std::vector<Step> steps = {
        {"shown: the selected mailbox", [] {}, {mailboxRow("a")}, "a", std::nullopt},
        {"click b", [&] { click(rowOf(mailboxRow("b"))); }, {mailboxRow("b")}, "b", std::nullopt},
        {"ctrl-click a second mailbox leaves the list",
         [&] { click(rowOf(mailboxRow("c")), Qt::ControlModifier); },
         {mailboxRow("b"), mailboxRow("c")},
         "b",
         std::nullopt},
        {"selected elsewhere inside the selection",
         [&] { model->setSelectedMailboxID("c"); },
         {mailboxRow("b"), mailboxRow("c")},
         "c",
         std::nullopt},
        {"ctrl-click a tag with mailboxes selected",
         [&] { click(rowOf(tagRow("receipt")), Qt::ControlModifier); },
         {tagRow("receipt")},
         std::nullopt,
         "receipt"},
        {"tag cleared elsewhere, no mailbox selected",
         [&] { model->setActiveTag(std::nullopt); },
         {},
         std::nullopt,
         std::nullopt},
        {"tag chosen elsewhere",
         [&] { model->scope().selectTag("invoice"); },
         {tagRow("invoice")},
         std::nullopt,
         "invoice"},
        {"tag filter cleared: its first mailbox",
         [&] { model->scope().clearTagFilter(); },
         {mailboxRow("a")},
         "a",
         std::nullopt},
        {"mailbox set elsewhere",
         [&] { model->setSelectedMailboxID("c"); },
         {mailboxRow("c")},
         "c",
         std::nullopt},
        {"a new mailbox arrives (reset)",
         [&] { model->alerts().insertMailbox("0-new", sidebarRecords("0-new", 1)); },
         {mailboxRow("c")},
         "c",
         std::nullopt},
        {"shift-click extends",
         [&] { click(rowOf(mailboxRow("b")), Qt::ShiftModifier); },
         {mailboxRow("b"), mailboxRow("c")},
         "c",
         std::nullopt},
        {"arrow down from one mailbox",
         [&] {
             // A plain click on a, then Down, moves the selection to b, and the model follows.
             click(rowOf(mailboxRow("a")));
             QTest::keyClick(&view(), Qt::Key_Down);
             settle();
         },
         {mailboxRow("b")},
         "b",
         std::nullopt},
        {"arrow down from the last mailbox skips the header",
         [&] {
             // From c, the last mailbox, Down skips the tags' header row and lands on the first
             // tag, which switches the model to that tag.
             click(rowOf(mailboxRow("c")));
             QTest::keyClick(&view(), Qt::Key_Down);
             settle();
         },
         {tagRow("invoice")},
         std::nullopt,
         "invoice"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        // The sidebar's selection set and the rows highlighted in the view must both equal the
        // step's set, and the model's mailbox and tag must match.
        EXPECT_EQ(sidebar->selection(), step.selection);
        EXPECT_EQ(highlighted(), step.selection) << "the list shows the selection";
        EXPECT_EQ(model->selectedMailboxID(), step.mailbox);
        EXPECT_EQ(model->activeTag(), step.tag);
    }
}

TEST_F(MailboxSidebarTest, DraggingTheLastMailboxToTheTopReordersInMemoryOnly) {
    storeMailboxes({{"alpha", 1}, {"beta", 2}, {"gamma", 1}});
    makeSidebar();
    const auto names = [&] {
        std::vector<std::string> list;
        for (const Mailbox& mailbox : model->mailboxes())
            list.push_back(mailbox.name);
        return list;
    };
    const auto files = [&] {
        // The store's own background writes (snapshot, search texts) are no change.
        storage().waitForSearchTexts();
        IndexSnapshotWriter::shared().flush();
        // Gathers every path under the store, so a file the drop created, renamed or removed would
        // show up as a difference.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folders.path() / "store"))
            found.insert(entry.path().string());
        return found;
    };
    const std::vector<std::string> before = names();
    ASSERT_EQ(before.size(), 3u);
    const std::set<std::string> filesBefore = files();
    const int last = int(before.size()) - 1;

    // The drag data is what the sidebar's own model produces for the last row, so the drop is
    // taken as this list's data.
    std::unique_ptr<QMimeData> data(rows().mimeData({rows().index(last)}));
    ASSERT_TRUE(data);
    // Two pixels below the top of row 0 lies in its top half, so the destination is before the
    // first mailbox.
    const QPoint top = rowRect(0).topLeft() + QPoint(20, 2);
    QDragEnterEvent enter(top, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &enter);
    QDragMoveEvent move(top, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(top, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "never a move: Qt would remove the dragged rows";
    settle();

    // Moving the third mailbox in front of the first gives the order third, first, second.
    const std::vector<std::string> expected = {before[2], before[0], before[1]};
    EXPECT_EQ(names(), expected);
    // The set of files on disk is unchanged, so the new order exists in memory only.
    EXPECT_EQ(files(), filesBefore);
    ASSERT_EQ(rows().rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(rows().index(row).data(SidebarModel::NameRole).toString().toStdString(),
                  expected[std::size_t(row)]);
}

TEST_F(MailboxSidebarTest, DropsLandOnlyBetweenMailboxRows) {
    // Two empty mailboxes and one tag: rows 0 and 1 are mailboxes, row 2 is the tags' header and
    // row 3 is the tag.
    prepareModel({Mailbox{"a", {}}, Mailbox{"b", {}}}, {{"t", 1}});
    makeSidebar();
    const QRect a = rowRect(0), b = rowRect(1), header = rowRect(2), tag = rowRect(3);
    struct Case {
        const char* name;
        QPoint at;
        std::optional<std::size_t> destination;
    };
    // A destination is an insertion index into the mailbox list: the top half of row i gives i,
    // the bottom half i + 1. Moving 3 px from the centre picks a half. The header's top half still
    // means after the last mailbox, which is 2. Its bottom half, tag rows and empty space give
    // none.
    const std::vector<Case> cases = {
        {"top half of the first row", a.center() - QPoint(0, 3), 0},
        {"bottom half of the first row", a.center() + QPoint(0, 3), 1},
        {"bottom half of the last mailbox", b.center() + QPoint(0, 3), 2},
        {"top half of the header", header.center() - QPoint(0, 3), 2},
        {"bottom half of the header", header.center() + QPoint(0, 3), std::nullopt},
        {"a tag row", tag.center(), std::nullopt},
        {"below every row", tag.bottomLeft() + QPoint(10, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view().dropDestination(c.at), c.destination);
    }

    // Data that is not this list's is refused anywhere.
    QMimeData foreign;
    foreign.setText(QStringLiteral("a"));
    // Plain text from outside is refused even over a mailbox row.
    QDropEvent drop(a.center(), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    // Tag rows produce no drag data, so they cannot be dragged.
    EXPECT_FALSE(rows().mimeData({rows().index(3)})) << "tag rows do not drag";
}

TEST_F(MailboxSidebarTest, MenusAreAskedForThePointedOrCurrentRow) {
    prepareModel({Mailbox{"a", {}}, Mailbox{"b", {}}, Mailbox{"c", {}}});
    makeSidebar();
    QSignalSpy asked(&view(), &SidebarListView::contextMenuRequested);
    const QPoint overB = rowRect(1).center();
    // A mouse request asks for the row under the pointer, row 1.
    QContextMenuEvent pointer(QContextMenuEvent::Mouse, overB, view().viewport()->mapToGlobal(overB));
    QApplication::sendEvent(view().viewport(), &pointer);
    view().setCurrentIndex(rows().index(2));
    // A keyboard request ignores the event's position and asks for the current row, row 2.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5), view().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&view(), &keyboard);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(asked[1][0].value<QModelIndex>().row(), 2);
}

TEST_F(MailboxSidebarTest, EmptyStateUntilTheFirstMailbox) {
    prepareModel({});
    makeSidebar();
    EXPECT_TRUE(sidebar->showsEmptyState());
    EXPECT_TRUE(sidebar->emptyState()->isVisible());
    EXPECT_FALSE(view().isVisible());
    // The footer stays visible next to the empty hint.
    EXPECT_TRUE(sidebar->footer()->isVisible());

    // The first mailbox replaces the hint, and the list shows the view model's choice at once.
    model->setSelectedMailboxID("first");
    model->alerts().insertMailbox("first", sidebarRecords("first", 1));
    settle();
    EXPECT_FALSE(sidebar->showsEmptyState());
    EXPECT_TRUE(view().isVisible());
    EXPECT_EQ(sidebar->selection(), QSet<SidebarRow>{mailboxRow("first")});
    EXPECT_EQ(highlighted(), QSet<SidebarRow>{mailboxRow("first")});
}

TEST_F(MailboxSidebarTest, FooterShowsTheListenerStateAndStatusLine) {
    prepareModel({});
    makeSidebar();
    ServerFooter& footer = *sidebar->footer();
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* symbol;
        const char* status;
        const char* port;
        const char* address;
        std::optional<const char*> message;
    };
    // Steps are cumulative: the port and address set in the third step carry into the fourth.
    const std::vector<Step> steps = {
        {"stopped, defaults", [] {}, "wifi.slash", "Server stopped", "Port: 1025", "127.0.0.1", std::nullopt},
        {"running", [&] { model->setIsServerRunning(true); }, "antenna.radiowaves.left.and.right",
         "Server running", "Port: 1025", "127.0.0.1", std::nullopt},
        {"five-digit port, other address",
         [&] {
             model->listener().modifyConfiguration([](ServerConfiguration& c) {
                 c.port = 10025;
                 c.bindAddress = "0.0.0.0";
             });
         },
         "antenna.radiowaves.left.and.right", "Server running", "Port: 10025", "0.0.0.0", std::nullopt},
        {"a status line with outside text",
         [&] { model->setStatusMessage("Deleted inbox '%2 <b>x</b> a&b' with 1 message"); },
         "antenna.radiowaves.left.and.right", "Server running", "Port: 10025", "0.0.0.0",
         "Deleted inbox '%2 <b>x</b> a&b' with 1 message"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle();
        EXPECT_EQ(footer.statusSymbol()->symbolName(), step.symbol);
        EXPECT_EQ(footer.statusText()->text(), step.status);
        EXPECT_EQ(footer.portText()->text(), step.port);
        EXPECT_EQ(footer.addressText()->text(), step.address);
        EXPECT_EQ(footer.messageText()->isVisible(), step.message.has_value());
        if (step.message) {
            EXPECT_EQ(footer.messageText()->text(), *step.message);
        }
    }
    // While running, the status symbol is tinted the system green.
    EXPECT_EQ(footer.statusSymbol()->colour(), WindowPalette::systemGreen());
    EXPECT_EQ(footer.statusText()->textFormat(), Qt::PlainText);

    // A long status line stays one line, cut at the tail.
    model->setStatusMessage(std::string(500, 'x'));
    settle();
    EXPECT_TRUE(footer.messageText()->isElided());
    EXPECT_EQ(footer.messageText()->height(), footer.addressText()->height());
}

} // namespace
} // namespace postlark::testing

// MessageListModelTest.cpp - how the list's rows follow the view model, and previews read from full records.
#include "MessageListFixture.hpp"

#include "inbox/ListScope.hpp"
#include "window/MessageRowContent.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSignalSpy>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace postlark::testing {
namespace {

/// How the rows changed, as the model's signals report it.
struct Signals {
    // Counts of modelReset signals.
    int resets = 0;
    // Counts of layoutChanged signals.
    int layoutChanges = 0;
    // Sum of the rows in each rowsInserted signal: a signal for rows 0 to 1 adds 2.
    int insertedRows = 0;
    // The first and last row of each dataChanged signal, in the order the signals came.
    std::vector<std::pair<int, int>> changedRanges;
};

// One change to the shown list, with the signals it must produce and the row count after it.
struct SwitchCase {
    const char* name;
    /// Changes the view model, which shows the five messages of `list` in "Inbox".
    std::function<void(InboxViewModel&, const std::vector<MessagePtr>& list)> change;
    int resets;
    int layoutChanges;
    int insertedRows;
    std::vector<std::pair<int, int>> changedRanges;
    int rowsAfter;
};

void PrintTo(const SwitchCase& row, std::ostream* out) {
    *out << row.name;
}

// A new object with the same id and the read flag set. The row keeps its message but gets a
// different pointer with changed content.
MessagePtr readCopy(const MessagePtr& message) {
    auto copy = std::make_shared<EmailMessage>(*message);
    copy->isRead = true;
    return copy;
}

// Replaces every mailbox with a single "Inbox" holding `messages`.
void setInbox(InboxViewModel& vm, std::vector<MessagePtr> messages) {
    vm.setMailboxes({Mailbox{"Inbox", std::move(messages)}});
}

class MessageListModelSwitch : public MessageListFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(MessageListModelSwitch, ReportsTheSmallestChange) {
    const SwitchCase& row = GetParam();
    const std::vector<MessagePtr> list = records("Inbox", 5);
    // The signal handlers are connected only after the column has loaded, so the initial fill is
    // not counted.
    showColumn({Mailbox{"Inbox", list}});
    Signals seen;
    QObject::connect(&rows(), &QAbstractItemModel::modelReset, [&] { ++seen.resets; });
    QObject::connect(&rows(), &QAbstractItemModel::layoutChanged, [&] { ++seen.layoutChanges; });
    QObject::connect(&rows(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { seen.insertedRows += last - first + 1; });
    QObject::connect(&rows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         seen.changedRanges.emplace_back(from.row(), to.row());
                     });

    row.change(*model, list);
    // Lets the queued snapshot run. Changes made in one turn are applied together.
    settle();

    EXPECT_EQ(seen.resets, row.resets);
    EXPECT_EQ(seen.layoutChanges, row.layoutChanges);
    EXPECT_EQ(seen.insertedRows, row.insertedRows);
    EXPECT_EQ(seen.changedRanges, row.changedRanges);
    ASSERT_EQ(rows().rowCount(), row.rowsAfter);
    // The rows are the view model's list, and every id finds its row.
    const std::vector<MessagePtr>& shown = model->scope().currentMessages();
    for (int i = 0; i < row.rowsAfter; ++i) {
        EXPECT_EQ(rows().messages()[std::size_t(i)], shown[std::size_t(i)]);
        EXPECT_EQ(rows().row(shown[std::size_t(i)]->id), i);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MessageListModelSwitch,
    ::testing::Values(
        SwitchCase{
            "NothingChanged", [](InboxViewModel& vm, auto& list) { setInbox(vm, list); }, 0, 0, 0, {}, 5},
        SwitchCase{"OpenedMessageMarkedRead",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = list;
                       // Only the object for row 2 is new, so one range {2, 2} is expected.
                       next[2] = readCopy(list[2]);
                       setInbox(vm, next);
                   },
                   0,
                   0,
                   0,
                   {{2, 2}},
                   5},
        SwitchCase{"TwoNeighboursAndOneApartChanged",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = list;
                       // Rows 0 and 1 are adjacent and are reported as one range, while row 4 gets
                       // its own.
                       for (int i : {0, 1, 4})
                           next[std::size_t(i)] = readCopy(list[std::size_t(i)]);
                       setInbox(vm, next);
                   },
                   0,
                   0,
                   0,
                   {{0, 1}, {4, 4}},
                   5},
        SwitchCase{"ArrivalsAtTheTop",
                   [](InboxViewModel& vm, auto& list) {
                       // Two new records go ahead of the five old ones. This is expected as an
                       // insertion of 2 rows with no reset or layout change, leaving 7 rows.
                       auto next = records("Inbox", 2);
                       next.insert(next.end(), list.begin(), list.end());
                       setInbox(vm, next);
                   },
                   0,
                   0,
                   2,
                   {},
                   7},
        SwitchCase{"ArrivalWhileAnOldRowChanged",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = records("Inbox", 1);
                       next.insert(next.end(), list.begin(), list.end());
                       // After one arrival, index 3 holds what was list[2]. Its change is reported
                       // in the new numbering, as {3, 3}, beside the single insertion.
                       next[3] = readCopy(next[3]);
                       setInbox(vm, next);
                   },
                   0,
                   0,
                   1,
                   {{3, 3}},
                   6},
        SwitchCase{"MessageRemoved",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = list;
                       // Removing row 1 is expected as one layout change, not a reset, leaving 4
                       // rows.
                       next.erase(next.begin() + 1);
                       setInbox(vm, next);
                   },
                   0,
                   1,
                   0,
                   {},
                   4},
        SwitchCase{"AppendedAtTheEnd",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = list;
                       // Adding a row at the end is expected as a layout change. The zero
                       // insertion count shows that no rowsInserted signal is sent for it.
                       next.push_back(records("Inbox", 1).front());
                       setInbox(vm, next);
                   },
                   0,
                   1,
                   0,
                   {},
                   6},
        SwitchCase{"SearchNarrows",
                   [](InboxViewModel& vm, auto&) { vm.setSearchText("message 3"); },
                   0,
                   1,
                   0,
                   {},
                   1},
        SwitchCase{"UnreadOnlyFilter",
                   [](InboxViewModel& vm, auto& list) {
                       auto next = list;
                       next[0] = readCopy(list[0]);
                       setInbox(vm, next);
                       // Row 0 becomes read and the filter hides it in the same turn. That gives
                       // one layout change to 4 rows, with no separate dataChanged for row 0.
                       vm.setShowUnreadOnly(true);
                   },
                   0,
                   1,
                   0,
                   {},
                   4},
        // Several changes in one turn are seen once, at their end.
        SwitchCase{"SearchTypedAndClearedInOneTurn",
                   [](InboxViewModel& vm, auto&) {
                       vm.setSearchText("message 3");
                       // Typing and clearing the search before the snapshot runs leaves the rows
                       // as they were, so no signal is sent.
                       vm.setSearchText("");
                   },
                   0,
                   0,
                   0,
                   {},
                   5},
        SwitchCase{"OtherMailbox",
                   [](InboxViewModel& vm, auto& list) {
                       vm.setMailboxes({Mailbox{"Inbox", list}, Mailbox{"Other", records("Other", 3)}});
                       // Selecting another mailbox replaces every row, which is reported as one
                       // reset to its 3 rows.
                       vm.setSelectedMailboxID("Other");
                   },
                   1,
                   0,
                   0,
                   {},
                   3}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

class MessageListModelRows : public MessageListFixture {};

TEST_F(MessageListModelRows, RowsSpeakTheirSummary) {
    const std::vector<MessagePtr> list = records("Inbox", 2, [](EmailMessage& m, int i) {
        // The header key is lowercase here, and the label still names the sender.
        m.headers = {{"from", "Ann <ann@example.com>"}};
        if (i == 1)
            m.setTags({"billing", "ops"});
    });
    showColumn({Mailbox{"Inbox", list}});
    for (int i = 0; i < 2; ++i) {
        const QModelIndex index = rows().index(i);
        // The accessible label starts with the read state, the sender and the subject, and the
        // display role returns the same string.
        const QString label = index.data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(label.startsWith(QStringLiteral("Unread, From Ann <ann@example.com>, Message ")))
            << label.toStdString();
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), label);
    }
    // Only the second message has tags. They are spoken as "Tagged billing, ops", and `anyTagged`
    // turns true.
    EXPECT_TRUE(rows()
                    .index(1)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QStringLiteral("Tagged billing, ops")));
    EXPECT_TRUE(rows().anyTagged());
}

TEST_F(MessageListModelRows, RowsSpeakTheirTextsOnOneLineAsTheyAreDrawn) {
    // Each control a sender or subject may carry, spoken as the space the row draws.
    struct Row {
        const char* name;
        QString control;
        int spaces;
    };
    // A CR LF pair becomes two spaces, one for each character. Every other control becomes a
    // single space.
    const Row table[] = {
        {"Tab", QStringLiteral("\t"), 1},
        {"CarriageReturnLineFeed", QStringLiteral("\r\n"), 2},
        {"LineFeed", QStringLiteral("\n"), 1},
        {"LineSeparator", QString(QChar(0x2028)), 1},
        {"ParagraphSeparator", QString(QChar(0x2029)), 1},
        {"NextLine", QString(QChar(0x0085)), 1},
        {"StartOfHeading", QString(QChar(0x0001)), 1},
    };
    std::vector<MessagePtr> list;
    for (const Row& row : table) {
        // The messages are built by hand with random ids, so their row order is not the table's
        // order.
        auto message = std::make_shared<EmailMessage>();
        message->id = UUID::random();
        message->folder = "Inbox";
        message->headers = {
            {"From",
             (QStringLiteral("Ann") + row.control + QStringLiteral("Bee <ann@example.com>")).toStdString()}};
        message->subject = (QStringLiteral("a") + row.control + QStringLiteral("b")).toStdString();
        list.push_back(message);
    }
    showColumn({Mailbox{"Inbox", list}});
    // The cells are reached through the view's accessible table interface, as assistive tools
    // reach them.
    QAccessibleInterface* accessibleList = QAccessible::queryAccessibleInterface(&view());
    ASSERT_TRUE(accessibleList && accessibleList->tableInterface());
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The message is found by its subject and its row looked up by id, because the row order
        // is the view model's.
        const auto at = std::find_if(list.begin(), list.end(), [&](const MessagePtr& message) {
            return QString::fromStdString(message->subject) ==
                   QStringLiteral("a") + row.control + QStringLiteral("b");
        });
        const std::optional<int> index = rows().row((*at)->id);
        ASSERT_TRUE(index);
        const QString gap(row.spaces, QLatin1Char(' '));
        const QString expected = QStringLiteral("Unread, From Ann") + gap +
                                 QStringLiteral("Bee <ann@example.com>, a") + gap + QStringLiteral("b, ");
        const QModelIndex cell = rows().index(*index);
        QAccessibleInterface* accessible = accessibleList->tableInterface()->cellAt(*index, 0);
        ASSERT_TRUE(accessible);
        // The display role, the accessible text role and the cell's accessible name must all begin
        // with the same one-line text and contain no control character.
        for (const QString& spoken :
             {cell.data(Qt::DisplayRole).toString(), cell.data(Qt::AccessibleTextRole).toString(),
              accessible->text(QAccessible::Name)}) {
            EXPECT_TRUE(spoken.startsWith(expected)) << spoken.toStdString();
            EXPECT_FALSE(spoken.contains(row.control)) << spoken.toStdString();
        }
        // The cell's description must not read as rich text.
        EXPECT_FALSE(Qt::mightBeRichText(accessible->text(QAccessible::Description)));
    }
}

TEST_F(MessageListModelRows, PreviewWithoutStoredTextIsReadFromTheFullRecordOnce) {
    InboxViewModel& vm = makeModel();
    // The body has runs of spaces and a blank line, which the preview should collapse into single
    // spaces.
    const MessagePtr stored = storeMessage("Inbox", "Hello", "Mon, 1 Jan 2024 10:00:00 +0000", {},
                                           "First   line\r\n\r\nsecond line\r\n");
    // A record written without a preview (files written elsewhere): its bodies are only on disk.
    auto light = std::make_shared<EmailMessage>(*vm.backend().storage().message(stored->id));
    light->bodyPreview.reset();
    ASSERT_FALSE(light->textBody.has_value());
    // One whose files are gone previews as having nothing.
    auto gone = std::make_shared<EmailMessage>(*light);
    gone->id = UUID::random();
    // The raw path is built from the copy's new id, so it names a message directory under "Inbox"
    // that nothing was stored in.
    gone->rawDataRelativePath = "Inbox/" + gone->id.string() + "/raw.eml";
    // Awaiting the start-up refresh first keeps it from replacing the mailboxes set below.
    await(vm.refresh());
    vm.setMailboxes({Mailbox{"Inbox", {light, gone}}});
    vm.setSelectedMailboxID("Inbox");
    // No view: nothing paints, so every read below is this test's.
    MessageListModel rowsModel(vm);
    QAbstractItemModelTester watch(&rowsModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&rowsModel, &QAbstractItemModel::dataChanged);
    auto preview = [&](int row) {
        return rowsModel.index(row).data(MessageListModel::PreviewTextRole).toString();
    };

    // The first reads return empty text right away, while the full records are read in the
    // background.
    EXPECT_EQ(preview(0), QString());
    EXPECT_EQ(preview(1), QString());
    // "First   line\r\n\r\nsecond line" comes back as "First line second line", and the record
    // with no files gets "No preview available".
    ASSERT_TRUE(processEventsUntil([&] {
        return preview(0) == QStringLiteral("First line second line") &&
               preview(1) == QStringLiteral("No preview available");
    }));
    // Each row was reported once, for its preview; asking again reads nothing more.
    EXPECT_EQ(changed.count(), 2);
    for (const QList<QVariant>& report : changed)
        EXPECT_EQ(report.at(2).value<QList<int>>(), QList<int>{MessageListModel::PreviewTextRole});
    // Asking again after the previews arrived, and waiting 50 ms, brings no further signal: each
    // record is read only once.
    for (int i = 0; i < 5; ++i)
        preview(0);
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MessageListModelRows, StoredPreviewIsShownAsStored) {
    const std::vector<MessagePtr> list =
        records("Inbox", 1, [](EmailMessage& m, int) { m.bodyPreview = "  Two\nlines  "; });
    showColumn({Mailbox{"Inbox", list}});
    // A stored preview is returned as stored, with its padding and newline kept, unlike a preview
    // read from the body.
    EXPECT_EQ(rows().index(0).data(MessageListModel::PreviewTextRole).toString(),
              QStringLiteral("  Two\nlines  "));
}

} // namespace
} // namespace postlark::testing

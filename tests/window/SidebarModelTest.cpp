// SidebarModelTest.cpp - the sidebar's rows, counts and updates on a real view model.
#include "SidebarFixture.hpp"

#include <QSignalSpy>

namespace postlark::testing {
namespace {

class SidebarModelTest : public SidebarFixture {};

// A row's identity is its kind plus a case-sensitive name. A mailbox and a tag with the same name
// must be two QSet entries, and here they are also required to hash differently.
TEST(SidebarRowTest, KindAndNameBothDecide) {
    EXPECT_EQ(SidebarRow::mailbox("x"), SidebarRow::mailbox("x"));
    EXPECT_NE(SidebarRow::mailbox("x"), SidebarRow::tag("x"));
    EXPECT_NE(SidebarRow::mailbox("x"), SidebarRow::mailbox("X"));
    const QSet<SidebarRow> both{SidebarRow::mailbox("x"), SidebarRow::tag("x")};
    EXPECT_EQ(both.size(), 2);
    EXPECT_NE(qHash(SidebarRow::mailbox("x")), qHash(SidebarRow::tag("x")));
}

TEST_F(SidebarModelTest, MailboxRowsShowNameSymbolAndPill) {
    // Expected roles for each row; totalOpacity is 0.25 for a row with no messages and 0.55
    // otherwise, as the rows below show.
    struct Expected {
        const char* shown;
        const char* symbol;
        SidebarModel::SymbolTint tint;
        qlonglong unread;
        qlonglong total;
        double totalOpacity;
        const char* spoken;
    };
    using Tint = SidebarModel::SymbolTint;
    // The third argument of sidebarRecords sets how many records are unread: .Trash gets 1 of 2
    // and mixed gets 3 of 12.
    prepareModel({Mailbox{".Trash", sidebarRecords(".Trash", 2, 1)},
                  Mailbox{"Trash", sidebarRecords("Trash", 1)}, Mailbox{"empty", {}},
                  Mailbox{"all read", sidebarRecords("all read", 4)},
                  Mailbox{"mixed", sidebarRecords("mixed", 12, 3)}});
    // .Trash is shown as Trash, with its own symbol, an orange tint and a spoken hint, while a
    // mailbox really named Trash is an ordinary folder. The spoken text leaves out the unread part
    // when nothing is unread.
    const std::vector<Expected> expected = {
        {"Trash", "trash.fill", Tint::orange, 1, 2, 0.55, "Trash (deleted messages), 1 unread, 2 messages"},
        {"Trash", "folder.fill", Tint::secondary, 0, 1, 0.55, "Trash, 1 message"},
        {"empty", "folder.fill", Tint::secondary, 0, 0, 0.25, "empty, 0 messages"},
        {"all read", "folder.fill", Tint::secondary, 0, 4, 0.55, "all read, 4 messages"},
        {"mixed", "folder.fill", Tint::secondary, 3, 12, 0.55, "mixed, 3 unread, 12 messages"},
    };
    SidebarModel rows(*model);
    // The tester checks the model's contract for as long as it lives, and Fatal mode ends the test
    // on the first breach.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Without tags there is no Tags header, so the rows match the mailboxes one to one.
    ASSERT_EQ(rows.rowCount(), int(expected.size())) << "no tags: no header";
    for (int row = 0; row < rows.rowCount(); ++row) {
        SCOPED_TRACE(expected[std::size_t(row)].spoken);
        const Expected& e = expected[std::size_t(row)];
        const QModelIndex index = rows.index(row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), e.shown);
        EXPECT_EQ(index.data(SidebarModel::SymbolNameRole).toString(), e.symbol);
        EXPECT_EQ(SidebarModel::SymbolTint(index.data(SidebarModel::SymbolTintRole).toInt()), e.tint);
        EXPECT_EQ(index.data(SidebarModel::UnreadCountRole).toLongLong(), e.unread);
        EXPECT_EQ(index.data(SidebarModel::TotalCountRole).toLongLong(), e.total);
        EXPECT_DOUBLE_EQ(index.data(SidebarModel::TotalOpacityRole).toDouble(), e.totalOpacity);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), e.spoken);
        EXPECT_TRUE(rows.flags(index) & Qt::ItemIsDragEnabled);
    }
}

TEST_F(SidebarModelTest, TagsFollowTheMailboxesInTagOrder) {
    // The tags are given out of order, and the rows come back as Alpha, beta, gamma.
    prepareModel({Mailbox{"inbox", sidebarRecords("inbox", 1, 1)}},
                 {{"gamma", 0}, {"beta", 2}, {"Alpha", 1}});
    SidebarModel rows(*model);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Expected {
        SidebarModel::RowKind kind;
        const char* shown;
        const char* spoken;
        QVariant total;
        QVariant opacity;
        Qt::ItemFlags flags;
    };
    using Kind = SidebarModel::RowKind;
    // Tag rows are selectable and enabled but not draggable, mailbox rows add dragging, and the
    // header has none of these.
    const Qt::ItemFlags tagFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // The header has no total or opacity, so both expected values are invalid QVariants; a tag
    // with 0 messages dims like an empty mailbox.
    const std::vector<Expected> expected = {
        {Kind::mailbox, "inbox", "inbox, 1 unread, 1 message", 1, 0.55, tagFlags | Qt::ItemIsDragEnabled},
        {Kind::tagsHeader, "Tags", "Tags", {}, {}, Qt::ItemNeverHasChildren},
        {Kind::tag, "Alpha", "Tag Alpha, 1 message", 1, 0.55, tagFlags},
        {Kind::tag, "beta", "Tag beta, 2 messages", 2, 0.55, tagFlags},
        {Kind::tag, "gamma", "Tag gamma, 0 messages", 0, 0.25, tagFlags},
    };
    ASSERT_EQ(rows.rowCount(), int(expected.size()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const Expected& e = expected[std::size_t(row)];
        SCOPED_TRACE(e.spoken);
        const QModelIndex index = rows.index(row);
        EXPECT_EQ(Kind(index.data(SidebarModel::RowKindRole).toInt()), e.kind);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), e.shown);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), e.spoken);
        // An invalid QVariant converts to 0, so the header's total compares as 0 here, while the
        // opacity check compares the QVariants themselves.
        EXPECT_EQ(index.data(SidebarModel::TotalCountRole).toLongLong(), e.total.toLongLong());
        EXPECT_EQ(index.data(SidebarModel::TotalOpacityRole), e.opacity);
        EXPECT_EQ(rows.flags(index), e.flags);
        if (e.kind == Kind::tag) {
            EXPECT_FALSE(index.data(SidebarModel::UnreadCountRole).isValid())
                << "a tag's pill has one segment";
        }
    }
    // The rows run inbox 0, header 1, Alpha 2 and beta 3, and asking for a mailbox named beta
    // finds nothing.
    EXPECT_EQ(rows.rowOf(SidebarRow::tag("beta")), 3);
    EXPECT_EQ(rows.rowOf(SidebarRow::mailbox("beta")), std::nullopt);
}

TEST_F(SidebarModelTest, TagsNeedMailboxes) {
    // A tag count alone yields no rows, not even a header.
    prepareModel({}, {{"invoice", 3}});
    SidebarModel rows(*model);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(SidebarModelTest, SameRowsUpdateInPlaceOtherwiseReset) {
    prepareModel({Mailbox{"a", sidebarRecords("a", 2)}, Mailbox{"b", sidebarRecords("b", 1)}}, {{"t", 1}});
    SidebarModel rows(*model);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    struct Step {
        const char* name;
        std::function<void()> change;
        int resets;
        int changes;
        int firstChangedRow;
    };
    // The rows are a 0, b 1, header 2 and t 3. A count change in an existing row emits one
    // dataChanged starting at that row, and an unchanged update emits nothing. A reorder or a new
    // tag changes the row list and resets the model. firstChangedRow is -1 where no change is
    // expected.
    const std::vector<Step> steps = {
        {"an arrival in b",
         [&] { model->modifyMailboxes([](auto& m) { m[1].messages.push_back(sidebarRecords("b", 1)[0]); }); },
         0, 1, 1},
        {"a tag count changes",
         [&] {
             model->setTagCounts({{"t", 5}});
         },
         0, 1, 3},
        {"nothing changes", [&] { model->modifyMailboxes([](auto&) {}); }, 0, 0, -1},
        {"order changes", [&] { model->moveMailboxes({1}, 0); }, 1, 0, -1},
        {"a new tag",
         [&] {
             model->setTagCounts({{"t", 5}, {"u", 1}});
         },
         1, 0, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The spies are cleared so that each step is judged only on its own signals.
        resets.clear();
        changes.clear();
        step.change();
        settle();
        EXPECT_EQ(resets.size(), step.resets);
        ASSERT_EQ(changes.size(), step.changes);
        if (step.changes > 0) {
            // The first argument of dataChanged is the top-left index.
            EXPECT_EQ(changes.front().front().value<QModelIndex>().row(), step.firstChangedRow);
        }
    }
    // After the move, b comes first, and its arrival has brought it to 2 messages.
    EXPECT_EQ(rows.index(0).data(Qt::DisplayRole).toString(), "b");
    EXPECT_EQ(rows.index(0).data(SidebarModel::TotalCountRole).toLongLong(), 2);
}

TEST_F(SidebarModelTest, CountsAreTakenOncePerChangeNotPerPaintOrHover) {
    prepareModel({Mailbox{"a", sidebarRecords("a", 50, 10)}, Mailbox{"b", sidebarRecords("b", 5)}},
                 {{"t", 1}});
    makeSidebar();
    // messagePasses counts how often the rows model walked the messages; hovering over and
    // repainting every row three times must leave it unchanged.
    const std::uint64_t before = rows().messagePasses();
    for (int round = 0; round < 3; ++round)
        for (int row = 0; row < rows().rowCount(); ++row) {
            QTest::mouseMove(view().viewport(), rowRect(row).center());
            view().viewport()->repaint();
        }
    settle();
    EXPECT_EQ(rows().messagePasses(), before) << "hovering and painting never count messages";

    // A burst of changes in one turn is counted once.
    model->modifyMailboxes([](auto& m) { m[0].messages.pop_back(); });
    model->modifyMailboxes([](auto& m) { m[1].messages.pop_back(); });
    model->setTagCounts({{"t", 2}});
    settle();
    EXPECT_EQ(rows().messagePasses(), before + 1);
}

TEST_F(SidebarModelTest, OutsideNamesShowLiterally) {
    // The names hold an ampersand, markup, a placeholder and a tab. Each tag adds "!" to stay a
    // separate name from its mailbox.
    const std::vector<std::string> names = {"a&b", "<b>x</b>", "%2", "t\tu"};
    std::vector<Mailbox> mailboxes;
    std::map<std::string, std::int64_t> tags;
    for (const std::string& name : names) {
        mailboxes.push_back(Mailbox{name, sidebarRecords(name, 1, 1)});
        tags[name + "!"] = 2;
    }
    prepareModel(mailboxes, tags);
    SidebarModel rows(*model);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QString shown = QString::fromStdString(name);
        // A missing row gives value_or(-1), an invalid index with empty data, so the comparison
        // fails instead of reading a wrong row.
        const QModelIndex mailbox = rows.index(rows.rowOf(SidebarRow::mailbox(name)).value_or(-1));
        EXPECT_EQ(mailbox.data(Qt::DisplayRole).toString(), shown);
        EXPECT_EQ(mailbox.data(Qt::AccessibleTextRole).toString(), shown + ", 1 unread, 1 message");
        const QModelIndex tag = rows.index(rows.rowOf(SidebarRow::tag(name + "!")).value_or(-1));
        EXPECT_EQ(tag.data(Qt::AccessibleTextRole).toString(), "Tag " + shown + "!, 2 messages");
    }
}

} // namespace
} // namespace postlark::testing

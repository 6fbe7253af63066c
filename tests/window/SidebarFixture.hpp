// SidebarFixture.hpp - the mailbox sidebar on a real view model and a temporary store, in a dark window.
#pragma once

#include "MessageListFixture.hpp"
#include "inbox/InboxFixture.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/MailboxSidebar.hpp"
#include "window/SidebarListView.hpp"
#include "window/SidebarModel.hpp"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace postlark {

/// Failing comparisons of selections print their rows.
inline void PrintTo(const SidebarRow& row, std::ostream* out) {
    *out << (row.kind == SidebarRow::Kind::tag ? "tag(" : "mailbox(") << row.name << ')';
}

} // namespace postlark

namespace postlark::testing {

/// `count` records in `folder`, the first `unread` of them unread.
inline std::vector<MessagePtr> sidebarRecords(const std::string& folder, int count, int unread = 0) {
    struct Records : InboxFixture {
        using InboxFixture::record;
    };
    std::vector<MessagePtr> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Records::record(folder, "Message " + std::to_string(i), 1'000'000.0 - i, i >= unread));
    return list;
}

/// Builds the view model, gives it mailboxes and tag counts, and shows the sidebar in a dark window.
/// The sidebar's model is watched by QAbstractItemModelTester for the whole test.
class SidebarFixture : public InboxFixture {
protected:
    ~SidebarFixture() override {
        tester.reset();
        window.reset();
    }

    /// The model (made when there is none) with in-memory `mailboxes` and `tags`.
    InboxViewModel& prepareModel(std::vector<Mailbox> mailboxes,
                                 std::map<std::string, std::int64_t> tags = {}) {
        InboxViewModel& vm = model ? *model : makeModel();
        // The start-up load may still be queued; let it end before the state is set.
        await(vm.refresh());
        vm.setMailboxes(std::move(mailboxes));
        vm.setTagCounts(std::move(tags));
        return vm;
    }

    /// Stores `count` messages in each folder and reloads.
    void storeMailboxes(const std::vector<std::pair<std::string, int>>& folders) {
        if (!model)
            makeModel();
        for (const auto& [folder, count] : folders)
            for (int i = 0; i < count; ++i)
                storeMessage(folder, folder + " " + std::to_string(i), "Mon, 1 Jan 2024 10:00:00 +0000");
        await(model->refresh());
    }

    MailboxSidebar& makeSidebar(QSize size = QSize(260, 720)) {
        tester.reset();
        window = std::make_unique<QWidget>();
        DarkWindowAppearance::applyTo(window.get());
        sidebar = new MailboxSidebar(*model, window.get());
        tester = std::make_unique<QAbstractItemModelTester>(
            sidebar->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        sidebar->resize(size);
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
        return *sidebar;
    }

    static void settle() { processEventsFor(std::chrono::milliseconds(30)); }

    SidebarListView& view() { return *sidebar->listView(); }
    SidebarModel& rows() { return *sidebar->listModel(); }
    QRect rowRect(int row) { return view().visualRect(rows().index(row)); }
    int rowOf(const SidebarRow& value) { return rows().rowOf(value).value_or(-1); }

    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        view().scrollTo(rows().index(row));
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, rowRect(row).center());
        settle();
    }

    /// The rows the list shows selected, as selection values.
    QSet<SidebarRow> highlighted() {
        QSet<SidebarRow> shown;
        for (const QModelIndex& index : view().selectionModel()->selectedRows())
            if (auto value = rows().selectionValue(index.row()))
                shown.insert(*value);
        return shown;
    }

    std::unique_ptr<QWidget> window;
    MailboxSidebar* sidebar = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

inline SidebarRow mailboxRow(const char* name) {
    return SidebarRow::mailbox(name);
}
inline SidebarRow tagRow(const char* name) {
    return SidebarRow::tag(name);
}

} // namespace postlark::testing

// MessageListFixture.hpp - a view model with in-memory mailboxes and the message list column on it.
#pragma once

#include "inbox/InboxFixture.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/MessageListColumn.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Failing comparisons of texts print the texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace postlark::testing {

/// `count` unread records in `mailbox`, newest first ("Message 0" the newest), each with a stored
/// preview; `adjust` may change each.
inline std::vector<MessagePtr> records(const std::string& mailbox, int count,
                                       const std::function<void(EmailMessage&, int)>& adjust = {}) {
    struct Records : InboxFixture {
        using InboxFixture::record;
    };
    std::vector<MessagePtr> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Records::record(mailbox, "Message " + std::to_string(i), 1'000'000.0 - i, false, {},
                                       [&](EmailMessage& m) {
                                           m.bodyPreview = "Preview of message " + std::to_string(i);
                                           if (adjust)
                                               adjust(m, i);
                                       }));
    return list;
}

/// Builds the view model on a temporary store, gives it mailboxes of in-memory records and shows
/// the column in a dark window of a fixed size. Every model the column makes is watched by
/// QAbstractItemModelTester.
class MessageListFixture : public InboxFixture {
protected:
    /// The model (made when there is none) with `mailboxes`, the first one selected.
    InboxViewModel& prepareModel(std::vector<Mailbox> mailboxes) {
        InboxViewModel& vm = model ? *model : makeModel();
        // The start-up load may still be queued behind the first one; let it end before the
        // mailboxes are set, or it would replace them.
        await(vm.refresh());
        const std::string first = mailboxes.empty() ? std::string() : mailboxes.front().name;
        vm.setMailboxes(std::move(mailboxes));
        if (!first.empty())
            vm.setSelectedMailboxID(first);
        return vm;
    }

    /// The column on the model, shown in a new window.
    MessageListColumn& makeColumn(QSize size = QSize(380, 600)) {
        tester.reset();
        window = std::make_unique<QWidget>();
        DarkWindowAppearance::applyTo(window.get());
        column = new MessageListColumn(*model, clipboard, window.get());
        tester = std::make_unique<QAbstractItemModelTester>(
            column->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        column->resize(size);
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
        return *column;
    }

    MessageListColumn& showColumn(std::vector<Mailbox> mailboxes, QSize size = QSize(380, 600)) {
        prepareModel(std::move(mailboxes));
        return makeColumn(size);
    }

    ~MessageListFixture() override {
        tester.reset();
        window.reset();
    }

    /// Lets queued snapshots, layouts and paints run.
    static void settle() { processEventsFor(std::chrono::milliseconds(30)); }

    MessageListView& view() { return *column->listView(); }
    MessageListModel& rows() { return *column->listModel(); }
    QRect rowRect(int row) { return view().visualRect(rows().index(row)); }

    /// Clicks the middle of the row, scrolled into view first (the offscreen screen is small).
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        view().scrollTo(rows().index(row));
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, rowRect(row).center());
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&view(), key, modifiers);
        settle();
    }

    std::unique_ptr<QWidget> window;
    MessageListColumn* column = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace postlark::testing

// MainWindowWithViewerTest.cpp - the main window with the real message viewer: raw-source loads that
// race, and the busy state on the live controls.
#include "inbox/InboxFixture.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/MessageOperations.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/text/RawTextView.hpp"
#include "window/MainWindow.hpp"
#include "window/MainWindowToolbar.hpp"

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <thread>

namespace postlark {
namespace {

class MainWindowWithViewerTest : public testing::InboxFixture {
protected:
    ~MainWindowWithViewerTest() override { window.reset(); }

    void makeWindow() {
        makeModel();
        // The start-up's own listener sync must be over before the test starts actions.
        QApplication::processEvents();
        await(model->listener().syncServerState());
        auto makePane = [this](QWidget* parent) -> MessageDetailPane* {
            detail = new MessageDetailView(*model, defaults, parent);
            return detail;
        };
        window = std::make_unique<MainWindow>(
            *model, MainWindow::Services{clipboard, defaults, {}, nullptr, makePane});
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
    }

    /// How many main-thread tasks are held once the pool has gone quiet after an action.
    static std::size_t settledCount(testing::HeldMainThread& held, std::size_t atLeast) {
        EXPECT_TRUE(held.waitForCount(atLeast));
        std::size_t count = held.heldCount();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::size_t now = held.heldCount();
            if (now == count)
                return count;
            count = now;
        }
    }

    std::unique_ptr<MainWindow> window;
    MessageDetailView* detail = nullptr;
};

TEST_F(MainWindowWithViewerTest, SlowSourceFinishingLastLeavesTheFocusedMessagesSourceOnScreen) {
    makeWindow();
    MessagePtr slow = storeMessage("a", "slow one", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr fast = storeMessage("a", "fast one", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model->refresh());
    await(model->markAsRead({slow, fast})); // no read-flag write in the loads below
    model->setViewMode(MessageViewMode::raw);
    ASSERT_NE(detail, nullptr);
    {
        testing::HeldMainThread held;
        // The window starts each load itself on the selection change; every read the two selections
        // start (source, bodies) ends in a held task, the first selection's before the second's.
        model->setSelectedMessageID(slow->id);
        const std::size_t first = settledCount(held, 1);
        model->setSelectedMessageID(fast->id);
        const std::size_t both = settledCount(held, first + 1);
        for (std::size_t i = first; i < both; ++i)
            held.run(first); // the fast message's reads end first
        for (std::size_t i = 0; i < first; ++i)
            held.run(0); // then the slow one's
    }
    ASSERT_TRUE(processEventsUntil([&] { return !detail->rawPane()->wholeText().isEmpty(); }));
    QApplication::processEvents();
    const QString shown = detail->rawPane()->wholeText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Subject: fast one"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Subject: slow one")));
    EXPECT_TRUE(detail->rawPane()->isVisible());
}

TEST_F(MainWindowWithViewerTest, BusyActionDisablesTheServerButtonUntilItEnds) {
    makeWindow();
    storeMessage("a", "one", "Mon, 1 Jan 2024 10:00:00 +0000");
    await(model->refresh());
    QToolButton* server = window->toolbar()->serverButton();
    ASSERT_TRUE(server->isEnabled());
    std::optional<QCoro::Task<>> emptying;
    {
        testing::HeldMainThread held;
        emptying.emplace(model->operations().emptyTrash()); // its store call ends in a held task
        ASSERT_TRUE(held.waitForCount(1));
        ASSERT_TRUE(model->isBusy());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_FALSE(server->isEnabled()) << "busy while the store works";
    }
    ASSERT_TRUE(processEventsUntil([&] { return !model->isBusy(); }));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(server->isEnabled());
}

} // namespace
} // namespace postlark

// AccessibleViewerTest.cpp - the main window with the real viewer as a screen reader walks it.
#include "inbox/InboxFixture.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/MessageOperations.hpp"
#include "inbox/MessageViewMode.hpp"
#include "support/AccessibleTree.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/headers/AddTagPopover.hpp"
#include "viewer/headers/MessageTagsEditor.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>
#include <QToolButton>

#include <memory>
#include <string>

namespace postlark {
namespace {

// Builds the complete main window around a real detail view, so the accessibility walk covers the
// viewer inside it.
class AccessibleViewerTest : public testing::InboxFixture {
protected:
    // Destroys the window, and with it the detail view it owns, before the fixture's base part
    // with the model is torn down.
    ~AccessibleViewerTest() override { window.reset(); }

    // Order matters: the model exists and its listener state is synced before the window is built
    // from it.
    void makeWindow() {
        makeModel();
        QApplication::processEvents();
        await(model->listener().syncServerState());
        // The window calls this factory to make its pane. The raw `detail` pointer is kept for the
        // tests, while the window's widget tree owns the view.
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

    // Reports every fault as its own non-fatal failure, so one run lists all of them.
    void expectNoFaults() {
        for (const testing::AccessibleFault& fault : testing::accessibleFaults(window.get()))
            ADD_FAILURE() << fault;
    }

    std::unique_ptr<MainWindow> window;
    MessageDetailView* detail = nullptr;
};

TEST_F(AccessibleViewerTest, EveryModeAndTheAddTagPopoverKeepHiddenControlsUnpressable) {
    makeWindow();
    // A mixed message with plain and HTML alternatives plus a text attachment, so each view mode
    // has content to show.
    const MessagePtr stored =
        storeMessage("a", "With parts", "Mon, 1 Jan 2024 10:00:00 +0000",
                     "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
                     "--b\r\nContent-Type: multipart/alternative; boundary=\"c\"\r\n\r\n--c\r\nContent-Type: "
                     "text/plain\r\n\r\n"
                     "hello\r\n--c\r\nContent-Type: "
                     "text/html\r\n\r\n<p>hello</p>\r\n--c--\r\n--b\r\nContent-Type: text/plain; "
                     "name=\"notes.txt\"\r\nContent-Disposition: attachment; "
                     "filename=\"notes.txt\"\r\n\r\nnotes\r\n--b--\r\n");
    await(model->operations().addTag("billing", stored));
    await(model->refresh());
    model->setSelectedMailboxID("a");
    model->setSelectedMessageID(stored->id);
    ASSERT_TRUE(processEventsUntil([&] { return detail->isVisible() && model->scope().selectedMessage(); }));
    // Each view mode gets 300 ms to lay itself out before the tree is walked again.
    for (const MessageViewMode mode : allMessageViewModes) {
        SCOPED_TRACE(int(mode));
        model->setViewMode(mode);
        processEventsFor(std::chrono::milliseconds(300));
        expectNoFaults();
    }

    auto* tags = detail->findChild<MessageTagsEditor*>();
    ASSERT_NE(tags, nullptr);
    tags->addButton()->click();
    ASSERT_TRUE(tags->isAdding());
    // Three drafts: empty, with a double space, and only punctuation. A normalization hint is
    // looked for only when the draft is not empty.
    for (const QString& draft : {QString(), QStringLiteral("two  words"), QStringLiteral("!!!")}) {
        SCOPED_TRACE(draft.toStdString());
        tags->popover()->setDraft(draft);
        QApplication::processEvents();
        // The popup is reached from the main window, as a screen reader walks it.
        EXPECT_NE(testing::shownAccessibleNamed(window.get(), QStringLiteral("New tag name")), nullptr);
        if (!draft.isEmpty())
            EXPECT_NE(testing::shownAccessibleNamed(window.get(), AddTagPopover::normalizationHint(draft)),
                      nullptr);
        expectNoFaults();
    }
}

} // namespace
} // namespace postlark

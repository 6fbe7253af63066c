// LoadingStateTest.cpp - waits shown as waits: the indicator's delay, and the columns before the store's
// first listing.
#include "WindowFixture.hpp"

#include "window/DetailColumn.hpp"
#include "window/EmptyState.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "window/MailboxSidebar.hpp"
#include "window/MessageListColumn.hpp"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace postlark::testing {
namespace {

TEST(LoadingIndicatorTest, AppearsOnlyAfterTheDelayAndGoesAtOnce) {
    QWidget owner;
    // The indicator has the owner as its parent and is deleted with it. The owner is shown so that
    // isVisible can become true.
    auto* indicator = new LoadingIndicator(&owner);
    owner.show();
    QSignalSpy showing(indicator, &LoadingIndicator::showingChanged);
    EXPECT_EQ(indicator->text()->text(), QStringLiteral("Loading..."));
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Loading..."));

    // Quick work never flashes it.
    indicator->setLoading(true);
    // Loading ends after a third of the delay. The full delay that follows proves no late timer
    // fires: no signal is emitted and the indicator never becomes visible.
    QTest::qWait(LoadingIndicator::showDelayMilliseconds / 3);
    indicator->setLoading(false);
    QTest::qWait(LoadingIndicator::showDelayMilliseconds);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(showing.count(), 0);

    // Long work shows it, until the work ends.
    indicator->setLoading(true);
    EXPECT_TRUE(indicator->isLoading());
    EXPECT_FALSE(indicator->isShowing()) << "not at once";
    // Waits up to ten delays for the first showingChanged signal, which carries true.
    ASSERT_TRUE(showing.wait(LoadingIndicator::showDelayMilliseconds * 10));
    EXPECT_TRUE(indicator->isShowing());
    EXPECT_TRUE(indicator->isVisible());
    indicator->setLoading(true); // asked again: the wait goes on, the delay does not start over
    EXPECT_TRUE(indicator->isShowing());
    // Ending the load hides the indicator at once, without a delay. That gives exactly two
    // emissions, true and then false.
    indicator->setLoading(false);
    EXPECT_FALSE(indicator->isShowing());
    EXPECT_FALSE(indicator->isVisible());
    ASSERT_EQ(showing.count(), 2);
    EXPECT_EQ(showing.at(1).at(0).toBool(), false);
}

class ColumnsWhileTheStoreLoadsTest : public WindowFixture {};

TEST_F(ColumnsWhileTheStoreLoadsTest, SayLoadingInsteadOfNothingUntilTheFirstListing) {
    // A message is stored on disk before the model exists, so the store already has mail when the
    // first listing arrives.
    EmailStorage(folders.path() / "store")
        .store("Subject: stored before the start\r\n\r\nbody\r\n", "a@example.com", {"b@example.com"},
               "inbox");
    // The model is made without running its load, so every column starts in its state from before
    // the listing.
    makeModelBeforeItsLoad();
    MainWindow window(*model, MainWindow::Services{clipboard, defaults, {}, &reminder, {}});
    auto* list = static_cast<MessageListColumn*>(window.listColumn());
    auto* sidebar = static_cast<MailboxSidebar*>(window.sidebarColumn());
    ASSERT_FALSE(model->hasLoadedMailboxes()) << "the start-up sequence has not run";

    EXPECT_EQ(window.detailColumn()->page(), DetailColumn::Page::loading) << "never the first-run card";
    EXPECT_EQ(list->content(), MessageListColumn::Content::loading) << "never \"No messages yet\"";
    EXPECT_FALSE(sidebar->showsEmptyState());
    for (const LoadingIndicator* indicator :
         {window.detailColumn()->loadingIndicator(), list->loadingIndicator(), sidebar->loadingIndicator()})
        EXPECT_TRUE(indicator->isLoading());
    // Nor in between: the rows follow the listing a turn later, and that turn must not show "No
    // messages yet" for a store that has mail.
    std::vector<MessageListColumn::Content> shown;
    // Records each page the list's stack switches to. During loading it must switch once, straight
    // to the list.
    auto* stack = list->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    QObject::connect(stack, &QStackedWidget::currentChanged, list, [&] { shown.push_back(list->content()); });

    // Two refreshes and a settle let the listing and the rows that follow it a turn later reach
    // the columns.
    await(model->refresh());
    await(model->refresh());
    settle();
    ASSERT_TRUE(model->hasLoadedMailboxes());
    EXPECT_EQ(list->content(), MessageListColumn::Content::list);
    EXPECT_EQ(shown, std::vector{MessageListColumn::Content::list});
    EXPECT_EQ(window.detailColumn()->page(), DetailColumn::Page::message);
    for (const LoadingIndicator* indicator :
         {window.detailColumn()->loadingIndicator(), list->loadingIndicator(), sidebar->loadingIndicator()})
        EXPECT_FALSE(indicator->isLoading());
}

TEST_F(ColumnsWhileTheStoreLoadsTest, AnEmptyStoreShowsTheFirstRunStatesOnceListed) {
    // With nothing stored, the listing leads to the first-run states: the onboarding page, the "No
    // messages yet" card and the sidebar's empty hint.
    makeModelBeforeItsLoad();
    MainWindow window(*model, MainWindow::Services{clipboard, defaults, {}, &reminder, {}});
    auto* list = static_cast<MessageListColumn*>(window.listColumn());
    auto* sidebar = static_cast<MailboxSidebar*>(window.sidebarColumn());
    EXPECT_EQ(window.detailColumn()->page(), DetailColumn::Page::loading);

    await(model->refresh());
    await(model->refresh());
    settle();
    EXPECT_EQ(window.detailColumn()->page(), DetailColumn::Page::onboarding);
    EXPECT_EQ(list->content(), MessageListColumn::Content::emptyState);
    EXPECT_EQ(list->emptyState()->shownLook().title, QStringLiteral("No messages yet"));
    EXPECT_TRUE(sidebar->showsEmptyState());
}

} // namespace
} // namespace postlark::testing

// InboxViewModelSkeletonTest.cpp - the view model comes up on an empty store.
#include "InboxFixture.hpp"

namespace postlark {
namespace {

using InboxViewModelStartUp = testing::InboxFixture;

TEST_F(InboxViewModelStartUp, ComesUpOnAnEmptyStore) {
    InboxViewModel& model = makeModel();
    EXPECT_TRUE(model.mailboxes().empty());
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(model.viewMode(), MessageViewMode::html);
}

} // namespace
} // namespace postlark

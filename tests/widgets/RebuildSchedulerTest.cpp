// RebuildSchedulerTest.cpp - a burst of property changes rebuilds a view once, on the next loop turn.
#include "widgets/RebuildScheduler.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QTimer>

namespace postlark {
namespace {

TEST(RebuildSchedulerTest, ChangesInOneTurnRebuildOnceAfterIt) {
    QObject owner;
    QTimer first;
    QTimer second;
    int rebuilds = 0;
    // The scheduler is parented to owner, which deletes it; no one else does.
    auto* scheduler = new RebuildScheduler(&owner, [&] { ++rebuilds; });
    // Each watched signal only marks a rebuild as pending; the callback is not called inside the
    // signal.
    scheduler->watch(&first, &QTimer::objectNameChanged);
    scheduler->watch(&second, &QTimer::objectNameChanged);

    first.setObjectName(QStringLiteral("a"));
    second.setObjectName(QStringLiteral("b"));
    first.setObjectName(QStringLiteral("c"));
    // Three changes from two senders, and nothing has run yet, so the work is deferred.
    EXPECT_EQ(rebuilds, 0) << "nothing runs inside the change";
    // One turn of the loop runs a single rebuild for all three changes.
    QApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);

    second.setObjectName(QStringLiteral("d"));
    // rebuildNow runs at once and drops the pending request, so the next turn adds nothing: two
    // rebuilds, not three.
    scheduler->rebuildNow();
    QApplication::processEvents();
    EXPECT_EQ(rebuilds, 2) << "a rebuild run meanwhile makes the queued one unnecessary";
}

// A change queued before owner is destroyed and one made after it must both come to nothing, since
// the scheduler dies with its owner.
TEST(RebuildSchedulerTest, EndsWithItsOwner) {
    QTimer sender;
    int rebuilds = 0;
    {
        QObject owner;
        auto* scheduler = new RebuildScheduler(&owner, [&] { ++rebuilds; });
        scheduler->watch(&sender, &QTimer::objectNameChanged);
        sender.setObjectName(QStringLiteral("queued before the owner goes"));
    }
    sender.setObjectName(QStringLiteral("after"));
    QApplication::processEvents();
    EXPECT_EQ(rebuilds, 0);
}

} // namespace
} // namespace postlark

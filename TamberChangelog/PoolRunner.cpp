// PoolRunner.cpp - handing results back to the main thread.
#include "TamberChangelog/PoolRunner.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tamber {

void postToMainThread(std::function<void()> job) {
    // The application object outlives every window, so a result posted to it never finds its
    // receiver gone; the job itself checks (QPointer) whether the widget it is for still exists.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

} // namespace tamber

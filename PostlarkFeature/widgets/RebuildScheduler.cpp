// RebuildScheduler.cpp - runs a view's rebuild at most once per event-loop turn, however many inputs change.
#include "widgets/RebuildScheduler.hpp"

#include <QMetaObject>

#include <utility>

namespace postlark {

RebuildScheduler::RebuildScheduler(QObject* owner, std::function<void()> rebuild)
    : QObject(owner), rebuild_(std::move(rebuild)) {}

void RebuildScheduler::schedule() {
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &RebuildScheduler::runPending, Qt::QueuedConnection);
}

void RebuildScheduler::rebuildNow() {
    pending_ = false;
    rebuild_();
}

void RebuildScheduler::runPending() {
    // A rebuild run in between (rebuildNow) already showed the final state.
    if (!pending_)
        return;
    pending_ = false;
    rebuild_();
}

} // namespace postlark

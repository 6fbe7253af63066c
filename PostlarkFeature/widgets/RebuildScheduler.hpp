// RebuildScheduler.hpp - runs a view's rebuild at most once per event-loop turn, however many inputs change.
#pragma once

#include <QObject>

#include <functional>

namespace postlark {

/// A view that reads several view-model properties watches each one's change signal through this
/// object; a burst of changes (a reload sets the mailboxes, the selection and the filtered list in
/// one go) queues one rebuild that runs when control returns to the event loop, reading every
/// property once in its final state.
///
/// Threading: main thread; the watched senders live there too. Ownership: a QObject child of the
/// view that owns it, so its connections end with the view. Errors: whatever the rebuild throws is
/// not caught (rebuilds do not throw).
class RebuildScheduler final : public QObject {
    Q_OBJECT

public:
    RebuildScheduler(QObject* owner, std::function<void()> rebuild);

    /// Queues a rebuild whenever `sender` emits `signal` (an argument-less change signal).
    template <class Sender, class Signal> void watch(const Sender* sender, Signal signal) {
        connect(sender, signal, this, &RebuildScheduler::schedule);
    }

    /// Queues one rebuild for the next turn of the event loop; further calls before it runs add none.
    void schedule();
    /// Rebuilds now and drops a queued rebuild.
    void rebuildNow();
    bool isPending() const { return pending_; }

private:
    void runPending();

    std::function<void()> rebuild_;
    bool pending_ = false;
};

} // namespace postlark

// ListenerRestart.hpp - brings the listeners in line with a committed configuration, one run at a time.
#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

namespace postlark {

class SettingsModel;

/// After a commit: restarts the listeners when they run, else starts them when the configuration in
/// force says to start automatically. Runs never overlap (two at once would stop one listener
/// twice and start it from a half-applied state): a request during a run marks one more run, which
/// begins when the current one ends and reads the configuration in force at that moment, so any
/// number of commits made meanwhile cost one more cycle.
///
/// Threading: main thread; the runs are coroutines resumed on the Qt loop. Ownership: borrows the
/// model; a run that resumes after this object is gone ends without touching anything. Errors:
/// none (start failures are the model's to report).
class ListenerRestart final : public QObject {
    Q_OBJECT

public:
    explicit ListenerRestart(SettingsModel& model, QObject* parent = nullptr);

    /// Starts a run, or marks one to follow the run under way.
    void request();
    bool isRunning() const { return running_; }

signals:
    /// Emitted when the last run has ended and none is pending.
    void idle();

private:
    QCoro::Task<> run();

    SettingsModel& model_;
    bool running_ = false;
    bool pending_ = false;
};

} // namespace postlark

// TimedApplication.hpp - a QApplication that notes the longest single main-thread step, for the
// window benchmarks.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace postlark::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Times every event the main thread handles, so an action's longest main-thread step is known.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        longestStep = std::max(longestStep, millisecondsSince(start));
        return handled;
    }
    double longestStep = 0;
};

/// Runs the loop until `done` or `timeoutMs` passes.
inline void runUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace postlark::bench

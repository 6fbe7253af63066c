// TimedApplication.hpp - an application object that notes the longest single main-thread step, and
// the loop helpers of the window and inbox benchmarks.
#pragma once

#include "BenchTiming.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace postlark::bench {

/// Times every event the main thread handles, so an action's longest main-thread step is known.
/// `Application` is QApplication for the windows, QCoreApplication for the view model alone.
template <class Application> class TimedLoop : public Application {
public:
    using Application::Application;
    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = Clock::now();
        const int type = event->type();
        const char* className = receiver ? receiver->metaObject()->className() : "?";
        const char* parentName =
            receiver && receiver->parent() ? receiver->parent()->metaObject()->className() : "nothing";
        const bool handled = Application::notify(receiver, event);
        const double step = millisecondsSince(start);
        longestStep = std::max(longestStep, step);
        if (reportStepsOver > 0 && step > reportStepsOver)
            std::printf("  step of %.1f ms: event %d to a %s in a %s\n", step, type, className, parentName);
        return handled;
    }
    double longestStep = 0;
    /// When above 0, each step longer than this many milliseconds is printed with its event and receiver.
    double reportStepsOver = 0;
};

using TimedApplication = TimedLoop<QApplication>;
using TimedCoreApplication = TimedLoop<QCoreApplication>;

/// Counts the paints of the widgets it is installed on as an event filter.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

/// Runs the loop until `done` or `timeoutMs` passes.
inline void runUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Runs the loop until nothing is queued, then paints `widget` now.
inline void settleAndPaint(QWidget& widget) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    widget.repaint();
}

} // namespace postlark::bench

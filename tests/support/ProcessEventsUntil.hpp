// ProcessEventsUntil.hpp - runs the Qt event loop until a condition holds, with a deadline.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace postlark::testing {

/// Processes events until `done` holds or `milliseconds` pass; answers `done()`.
inline bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace postlark::testing

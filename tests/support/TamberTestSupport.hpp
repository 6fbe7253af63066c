// TamberTestSupport.hpp - pool runners, waiting and screenshots for the changelog and catalogue suites.
#pragma once

#include "TamberChangelog/PoolRunner.hpp"
#include "support/ProcessEventsUntil.hpp"

#include <QString>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace postlark::testing {

/// Runs each job at once on the calling thread: the fetch blocks the test, its result still comes
/// back through the event loop.
inline tamber::PoolRunner inlinePool() {
    return [](std::function<void()> job) { job(); };
}

/// Keeps jobs until the test runs them, so a test can look at the state while a download is "under way".
struct DeferredPool {
    std::vector<std::function<void()>> jobs;

    tamber::PoolRunner runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending)
            job();
    }
};

/// Saves a grab of `widget` as `name`.png in $POSTLARK_SCREENSHOTS when that variable is set.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    const char* folder = std::getenv("POSTLARK_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace postlark::testing

// QtMainThreadDispatcher.cpp - routes the main-thread queue into the Qt event loop.
#include "inbox/QtMainThreadDispatcher.hpp"

#include "platform/MainThread.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace postlark {

void QtMainThreadDispatcher::install() {
    MainThread::shared().setDispatcher([](std::function<void()>& task) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return false;
        // A queued call on the application object runs on its (the main) thread, in posting order.
        QMetaObject::invokeMethod(
            application, [run = std::move(task)]() mutable { run(); }, Qt::QueuedConnection);
        return true;
    });
}

} // namespace postlark

// QtMainThreadDispatcher.hpp - routes the main-thread queue into the Qt event loop.
#pragma once

namespace postlark {

/// Makes `MainThread::post` a queued invocation on the QCoreApplication's thread, so work posted by
/// listener threads and resumed coroutines run inside the Qt loop. Install once a QCoreApplication
/// exists (the view model does it in its constructor; installing again replaces any other dispatcher). While
/// no application object exists, posts fall back to `MainThread`'s own queue.
class QtMainThreadDispatcher {
public:
    static void install();
};

} // namespace postlark

// RelaunchHost.hpp - what reopening from a moved copy needs of the running application.
#pragma once

#include <functional>

namespace postlark {

/// The application's side of a handover to a new process of the program: the new process binds
/// the same ports at once, so this one closes its listeners first. The application object
/// implements it over the view model. Called on the main thread only.
class RelaunchHost {
public:
    virtual ~RelaunchHost() = default;

    /// Stops the SMTP and HTTP API listeners and calls `stopped` on the main thread once both are
    /// closed, telling whether the SMTP listener was running.
    virtual void stopListeners(std::function<void(bool wereRunning)> stopped) = 0;
    /// Starts the listeners again, as configured, after the new process failed to start.
    virtual void startListeners() = 0;
    /// Ends the application; its listeners are already closed.
    virtual void quit() = 0;
};

} // namespace postlark

// SystemAppearance.hpp - whether the desktop prefers a dark appearance, and when that changes.
#pragma once

#include <functional>

namespace postlark {

/// The desktop's dark-mode preference. `isDark` answers the last known value (light until the
/// desktop has answered, and light where no desktop answers); `addChangeHandler` registers a
/// function called each time the value may have changed, after which `isDark` is read again. Every
/// preview registers its own (one per main window); a handler stays registered for the object's
/// life, so it must check that what it updates still exists. Main thread only; never fails.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;

    virtual bool isDark() const = 0;
    virtual void addChangeHandler(std::function<void()> handler) = 0;
};

} // namespace postlark

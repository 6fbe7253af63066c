// SystemAppearance.hpp - whether the desktop prefers a dark appearance, and when that changes.
#pragma once

#include <functional>

namespace postlark {

/// The desktop's dark-mode preference. `isDark` answers the last known value (light until the
/// desktop has answered, and light where no desktop answers); `setChangeHandler` registers the one
/// function called each time the value may have changed, after which `isDark` is read again.
/// Main thread only; never fails.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;

    virtual bool isDark() const = 0;
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

} // namespace postlark

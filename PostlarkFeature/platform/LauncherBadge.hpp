// LauncherBadge.hpp - the count shown on the application's launcher icon.
#pragma once

#include <cstdint>
#include <string>

namespace postlark {

/// The badge on the application's launcher icon. Calls come from the main thread; an
/// implementation that cannot reach its service drops the call silently.
class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;

    /// Shows `count`; 0 removes the badge.
    virtual void setCount(std::int64_t count) = 0;
    /// Shows `label` as it stands; the empty text removes the badge.
    virtual void setLabel(const std::string& label) = 0;
};

} // namespace postlark

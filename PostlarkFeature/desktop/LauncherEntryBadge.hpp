// LauncherEntryBadge.hpp - the launcher icon's count over the LauncherEntry D-Bus signal.
#pragma once

#include "platform/LauncherBadge.hpp"

#include <QDBusConnection>

#include <cstdint>
#include <string>

namespace postlark {

/// Shows the unread count on the application's launcher icon by emitting
/// `com.canonical.Unity.LauncherEntry.Update` for "application://org.postlark.Postlark.desktop"
/// from `objectPath`, which docks and panels of several desktops listen to. A signal needs no
/// answer, so nothing here can block; without a listener it goes nowhere.
///
/// Threads: main thread (any one thread). Never throws.
class LauncherEntryBadge final : public LauncherBadge {
public:
    static constexpr const char* objectPath = "/org/postlark/Postlark/LauncherEntry";

    explicit LauncherEntryBadge(QDBusConnection connection = QDBusConnection::sessionBus());

    /// Shows `count`; 0 hides the count.
    void setCount(std::int64_t count) override;
    /// The entry shows numbers only: the empty text hides the count, a decimal number shows it, any
    /// other text is ignored.
    void setLabel(const std::string& label) override;

private:
    QDBusConnection connection_;
};

} // namespace postlark

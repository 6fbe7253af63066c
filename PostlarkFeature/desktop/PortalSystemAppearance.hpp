// PortalSystemAppearance.hpp - the desktop's dark-mode preference from the settings portal.
#pragma once

#include "platform/SystemAppearance.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <functional>
#include <vector>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace postlark {

/// Reads "color-scheme" of "org.freedesktop.appearance" from the freedesktop settings portal on the
/// session bus (asynchronously, so start-up never waits on the bus) and follows its
/// `SettingChanged` signal. 1 means dark; 0, 2, any other value, a missing portal or no session bus
/// mean light.
///
/// Threading: main thread. Ownership: a QObject (parent optional); the handlers are owned. Errors:
/// none reach the caller; a failed read leaves the value light.
class PortalSystemAppearance final : public QObject, public SystemAppearance {
    Q_OBJECT

public:
    explicit PortalSystemAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);

    bool isDark() const override { return dark_; }
    void addChangeHandler(std::function<void()> handler) override;

    /// Whether a portal value means dark: `Read` wraps the value in a variant inside a variant, the
    /// signal in one; both unwrap to an unsigned 1 for dark.
    static bool colourSchemeIsDark(const QVariant& value);

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void setDark(bool dark);

    QDBusConnection bus_;
    bool dark_ = false;
    std::vector<std::function<void()>> handlers_;
};

} // namespace postlark

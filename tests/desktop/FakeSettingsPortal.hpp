// FakeSettingsPortal.hpp - the settings portal's colour scheme, served on a test's private bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <stdexcept>

namespace postlark::testing {

/// Owns "org.freedesktop.portal.Desktop" on the given connection and answers `Read` of
/// ("org.freedesktop.appearance", "color-scheme") with `scheme`, wrapped twice as the portal does;
/// `change` sends `SettingChanged` from that connection, as the portal does when the desktop
/// switches. Main thread; the connection must outlive it.
class FakeSettingsPortal final : public QDBusVirtualObject {
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";

    FakeSettingsPortal(QDBusConnection connection, uint scheme) : connection_(connection), scheme_(scheme) {
        if (!connection_.registerVirtualObject(QString::fromLatin1(path), this) ||
            !connection_.registerService(QString::fromLatin1(service)))
            throw std::runtime_error("cannot serve the fake portal");
    }
    ~FakeSettingsPortal() override {
        connection_.unregisterObject(QString::fromLatin1(path));
        connection_.unregisterService(QString::fromLatin1(service));
    }

    /// The desktop switched: the new value is read from now on and announced.
    void change(uint scheme) {
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        connection_.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QString::fromLatin1(interface) ||
            message.member() != QStringLiteral("Read"))
            return false;
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    QDBusConnection connection_;
    uint scheme_;
};

} // namespace postlark::testing

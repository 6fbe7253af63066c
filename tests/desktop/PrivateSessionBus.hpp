// PrivateSessionBus.hpp - a session bus of a test's own: a dbus-daemon child and connections to it.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <atomic>
#include <stdexcept>

namespace postlark::testing {

/// Starts `dbus-daemon --session --nofork --print-address` as a child and hands out connections to
/// it, each under a name of its own; ends the daemon (and the connections) when destroyed.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(5000))
            throw std::runtime_error("dbus-daemon did not start");
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(5000))
                throw std::runtime_error("dbus-daemon printed no address");
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    /// A new connection to this bus.
    QDBusConnection connect() {
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("postlark-test-%1").arg(++counter);
        names_.append(name);
        QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
        if (!connection.isConnected())
            throw std::runtime_error("cannot connect to the private bus");
        return connection;
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace postlark::testing

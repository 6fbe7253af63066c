// DBusNotifier.hpp - desktop notifications over the freedesktop notification service on D-Bus.
#pragma once

#include "platform/Notifier.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace postlark {

/// Posts notifications to `org.freedesktop.Notifications` on a D-Bus connection (the session bus
/// in the application, a private bus in tests).
///
/// Every call to the service is asynchronous, so a service that hangs never blocks the window.
/// Linux asks for no permission: the authorization status reads authorized when the service has an
/// owner on the bus and denied otherwise, and a request for authorization asks the service for its
/// capabilities (granted when it answers, else the D-Bus error); sound reads enabled when the service lists
/// the "sound" capability. The capabilities are read once (on first use) and decide whether the body is sent
/// with markup escaped ("body-markup") or as plain text. A notification posted again for the same
/// identifier replaces the one shown; a click on one ("default" action) logs "Notification tapped: "
/// with its identifier.
///
/// Threads: it lives on the thread that created it (which runs a Qt event loop); calls from other
/// threads are queued to it. Completions run on that thread. Errors arrive as the D-Bus error's
/// message in the post completion, never thrown.
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    /// How many identifiers it remembers for replacing and for taps; the oldest are forgotten first.
    static constexpr std::size_t rememberedNotifications = 256;

    explicit DBusNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);

    void readSettings(SettingsCompletion completion) override;
    void requestAuthorization(AuthorizationCompletion completion) override;
    void post(Request request, PostCompletion completion) override;

private slots:
    void onActionInvoked(uint notificationID, const QString& action);

private:
    /// Runs `step` on this object's thread: at once when called there, else queued.
    void onOwnThread(std::function<void()> step);
    /// Calls `then` once the capabilities are known (empty when the service cannot say).
    void withCapabilities(std::function<void()> then);
    void remember(const std::string& identifier, std::uint32_t notificationID);

    QDBusConnection connection_;
    std::optional<QStringList> capabilities_;
    std::vector<std::function<void()>> waitingForCapabilities_;
    bool readingCapabilities_ = false;
    std::map<std::string, std::uint32_t> idByIdentifier_;
    std::map<std::uint32_t, std::string> identifierByID_;
    std::deque<std::string> rememberedOrder_;
};

} // namespace postlark

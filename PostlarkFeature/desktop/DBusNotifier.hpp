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
/// Linux asks for no permission, so nothing is checked before a post: a post without a service fails
/// with the D-Bus error. Checking the service asks it for its capabilities (the D-Bus error when it
/// cannot answer). The capabilities are read once (on first use, again while the service cannot
/// answer) and decide the settings (alerts enabled when the service answers, sound when it lists the
/// "sound" capability, the badge always, as the launcher shows it) and whether the body is sent with
/// markup escaped ("body-markup") or as plain text. A notification posted again for the same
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
    void checkService(ErrorCompletion completion) override;
    void post(Request request, ErrorCompletion completion) override;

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

// DBusNotifier.cpp - desktop notifications over the freedesktop notification service on D-Bus.
#include "desktop/DBusNotifier.hpp"

#include "desktop/NotificationText.hpp"
#include "platform/AppPaths.hpp"
#include "platform/SystemLog.hpp"
#include "widgets/QStringFromUTF8.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QThread>
#include <QVariantMap>

#include <utility>

namespace postlark {

namespace {

// The bus name, object path and interface of the notification service; every call and the signal
// subscription use these three.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString serviceInterface = QStringLiteral("org.freedesktop.Notifications");

/// The one answer of an asynchronous call, handed to `done` on the watcher's thread.
template <class Reply, class Done> void whenAnswered(QDBusPendingCall call, QObject* context, Done done) {
    // The watcher is parented to `context`, so it is destroyed with the notifier if no answer ever
    // comes; connecting with `context` also keeps `done` from running after the notifier is gone.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                         // deleteLater rather than delete, because the watcher is still emitting
                         // `finished` at this point.
                         finished->deleteLater();
                         done(Reply(*finished));
                     });
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // The string-based SLOT signature must match `onActionInvoked(uint, QString)` exactly, or the
    // connection silently does not deliver the service's ActionInvoked signal.
    connection_.connect(serviceName, servicePath, serviceInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
}

void DBusNotifier::onOwnThread(std::function<void()> step) {
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    // A queued call needs an event loop on this object's thread; until that loop runs, the step
    // waits.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

// Requests that arrive while GetCapabilities is in flight are only queued, so at most one such
// call is pending at a time.
void DBusNotifier::withCapabilities(std::function<void()> then) {
    if (capabilities_) {
        then();
        return;
    }
    waitingForCapabilities_.push_back(std::move(then));
    if (readingCapabilities_)
        return;
    readingCapabilities_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicePath, serviceInterface,
                                                       QStringLiteral("GetCapabilities"));
    whenAnswered<QDBusPendingReply<QStringList>>(
        connection_.asyncCall(call), this, [this](const QDBusPendingReply<QStringList>& reply) {
            // The flag is cleared before the waiters run, so a waiter that asks again starts a new
            // read instead of being queued behind a call that has already finished.
            readingCapabilities_ = false;
            // A service that cannot answer now is asked again next time.
            if (reply.isValid())
                capabilities_ = reply.value();
            // The list is swapped out before iterating, so a step that calls withCapabilities
            // again appends to a fresh list rather than to the vector being walked.
            auto waiting = std::exchange(waitingForCapabilities_, {});
            for (auto& step : waiting)
                step();
        });
}

// Alerts depend on the service having answered at all; the badge is enabled without asking the
// service.
void DBusNotifier::readSettings(SettingsCompletion completion) {
    onOwnThread([this, completion = std::move(completion)]() mutable {
        withCapabilities([this, completion = std::move(completion)] {
            const auto enabledIf = [](bool on) { return on ? Setting::enabled : Setting::disabled; };
            Settings settings;
            settings.alert = enabledIf(capabilities_.has_value());
            settings.sound = enabledIf(capabilities_ && capabilities_->contains(QStringLiteral("sound")));
            settings.badge = Setting::enabled;
            completion(settings);
        });
    });
}

void DBusNotifier::checkService(ErrorCompletion completion) {
    // Asking the service for its capabilities shows whether one is there; a failed call is the error.
    onOwnThread([this, completion = std::move(completion)]() mutable {
        // This call bypasses the cached capabilities and the waiting list, so it always asks the
        // service anew, and it refreshes the cache on success.
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicePath, serviceInterface,
                                                           QStringLiteral("GetCapabilities"));
        whenAnswered<QDBusPendingReply<QStringList>>(
            connection_.asyncCall(call), this,
            [this, completion = std::move(completion)](const QDBusPendingReply<QStringList>& reply) {
                if (reply.isError()) {
                    completion(reply.error().message().toStdString());
                    return;
                }
                capabilities_ = reply.value();
                completion(std::nullopt);
            });
    });
}

void DBusNotifier::post(Request request, ErrorCompletion completion) {
    onOwnThread([this, request = std::move(request), completion = std::move(completion)]() mutable {
        withCapabilities([this, request = std::move(request), completion = std::move(completion)]() mutable {
            // Whether markup is escaped depends on the service listing "body-markup"; without
            // known capabilities the body is sent as plain text.
            const bool markup = capabilities_ && capabilities_->contains(QStringLiteral("body-markup"));
            const std::string body = NotificationText::body(request.subtitle, request.body, markup);
            const QString desktopEntry = qStringFromUTF8(AppPaths::applicationIdentifier);
            QVariantMap hints;
            hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
            hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
            // Normal urgency: a critical notification would never expire.
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
            if (request.playsDefaultSound)
                hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-email"));
            else
                hints.insert(QStringLiteral("suppress-sound"), true);
            const auto known = idByIdentifier_.find(request.identifier);
            // A replaces id of 0 asks the service for a new notification; a remembered id makes it
            // replace the one shown for this identifier.
            const uint replaces = known == idByIdentifier_.end() ? 0 : known->second;

            QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicePath, serviceInterface,
                                                               QStringLiteral("Notify"));
            // Arguments follow the Notify signature in order: application name, replaces id, icon,
            // summary, body, action key/label pairs, hints and timeout, where -1 leaves expiry to
            // the service.
            call << QStringLiteral("Postlark") << replaces << desktopEntry
                 << QString::fromStdString(request.title) << QString::fromStdString(body)
                 << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
            whenAnswered<QDBusPendingReply<uint>>(
                connection_.asyncCall(call), this,
                [this, identifier = std::move(request.identifier),
                 completion = std::move(completion)](const QDBusPendingReply<uint>& reply) {
                    if (reply.isError()) {
                        completion(reply.error().message().toStdString());
                        return;
                    }
                    // The id the service returns is stored, since it may differ from the one
                    // passed to be replaced.
                    remember(identifier, reply.value());
                    completion(std::nullopt);
                });
        });
    });
}

void DBusNotifier::remember(const std::string& identifier, std::uint32_t notificationID) {
    // A re-posted identifier only changes its id and keeps its place in `rememberedOrder_`, so
    // eviction follows first posting, not the latest one.
    if (auto known = idByIdentifier_.find(identifier); known != idByIdentifier_.end()) {
        identifierByID_.erase(known->second);
        known->second = notificationID;
        identifierByID_[notificationID] = identifier;
        return;
    }
    idByIdentifier_.emplace(identifier, notificationID);
    identifierByID_[notificationID] = identifier;
    rememberedOrder_.push_back(identifier);
    // With the limit of 256, the 257th distinct identifier evicts the first one from both maps,
    // leaving 256.
    if (rememberedOrder_.size() <= rememberedNotifications)
        return;
    const std::string oldest = std::move(rememberedOrder_.front());
    rememberedOrder_.pop_front();
    if (auto forgotten = idByIdentifier_.find(oldest); forgotten != idByIdentifier_.end()) {
        identifierByID_.erase(forgotten->second);
        idByIdentifier_.erase(forgotten);
    }
}

void DBusNotifier::onActionInvoked(uint notificationID, const QString& action) {
    if (action != QStringLiteral("default"))
        return;
    // Taps on notifications whose identifiers have been forgotten, or that were posted by another
    // client, find no entry and are ignored.
    if (auto known = identifierByID_.find(notificationID); known != identifierByID_.end())
        systemLog("Notification tapped: " + known->second);
}

} // namespace postlark

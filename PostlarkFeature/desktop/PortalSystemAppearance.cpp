// PortalSystemAppearance.cpp - the desktop's dark-mode preference from the settings portal.
#include "desktop/PortalSystemAppearance.hpp"

#include "platform/SystemLog.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace postlark {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colourSchemeKey = QStringLiteral("color-scheme");

} // namespace

bool PortalSystemAppearance::colourSchemeIsDark(const QVariant& value) {
    QVariant inner = value;
    // At most the two wrappings the portal uses; a deeper nesting is not a valid answer.
    for (int depth = 0; depth < 2 && inner.canConvert<QDBusVariant>() &&
                        inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    if (inner.metaType() != QMetaType::fromType<uint>())
        return false;
    return inner.toUInt() == 1;
}

PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // QtDBus finds the slot's parameter types by name, and nothing else registers "QDBusVariant" by
    // name before the window starts: without this the signal was never connected, and the preview
    // never followed a change of the desktop.
    qRegisterMetaType<QDBusVariant>();
    if (!bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        systemLog("Unable to follow the desktop's colour scheme");
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colourSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return;
        setDark(colourSchemeIsDark(reply.value()));
    });
}

void PortalSystemAppearance::addChangeHandler(std::function<void()> handler) {
    handlers_.push_back(std::move(handler));
}

void PortalSystemAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                              const QDBusVariant& value) {
    if (nameSpace != appearanceNamespace || key != colourSchemeKey)
        return;
    setDark(colourSchemeIsDark(value.variant()));
}

void PortalSystemAppearance::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    for (const std::function<void()>& handler : handlers_)
        handler();
}

} // namespace postlark

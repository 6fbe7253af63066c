// LauncherEntryBadge.cpp - the launcher icon's count over the LauncherEntry D-Bus signal.
#include "desktop/LauncherEntryBadge.hpp"

#include "platform/AppPaths.hpp"
#include "text/DecimalInteger.hpp"

#include <QDBusMessage>
#include <QVariantMap>

#include <utility>

namespace postlark {

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection connection) : connection_(std::move(connection)) {}

void LauncherEntryBadge::setCount(std::int64_t count) {
    // The signal is sent from `objectPath`; listeners match the entry by the application URI, not
    // by the path.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const std::string application =
        "application://" + std::string(AppPaths::applicationIdentifier) + ".desktop";
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue(static_cast<qint64>(count)));
    // Zero or a negative count hides the number on the icon.
    properties.insert(QStringLiteral("count-visible"), count > 0);
    // Arguments in order: the application URI, then the property dictionary.
    signal << QString::fromStdString(application) << properties;
    // A signal expects no reply, so `send` returns without waiting.
    connection_.send(signal);
}

void LauncherEntryBadge::setLabel(const std::string& label) {
    // An empty label clears the badge by sending a count of zero.
    if (label.empty()) {
        setCount(0);
        return;
    }
    // A label `DecimalInteger::parse` does not accept sends nothing, so the badge keeps its last
    // count; "12" shows 12.
    if (auto count = DecimalInteger::parse(label))
        setCount(*count);
}

} // namespace postlark

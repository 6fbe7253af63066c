// LinkHoverBridge.cpp - the host end of the preview page's "linkHover" messages.
#include "viewer/html/LinkHoverBridge.hpp"

#include <QJsonObject>
#include <QVariantMap>

namespace postlark {

LinkHoverBridge::Report LinkHoverBridge::read(const QVariant& body) {
    // The channel hands a JavaScript object over as a JSON object or a map, depending on the path.
    QVariantMap map;
    if (body.metaType().id() == QMetaType::QVariantMap)
        map = body.toMap();
    else if (body.metaType().id() == QMetaType::QJsonObject)
        map = body.toJsonObject().toVariantMap();
    else
        return {};
    const QVariant type = map.value(QStringLiteral("type"));
    const QString typeText = type.metaType().id() == QMetaType::QString ? type.toString() : QString();
    if (typeText == QLatin1String("enter")) {
        const QVariant url = map.value(QStringLiteral("url"));
        if (url.metaType().id() != QMetaType::QString)
            return {};
        return {Report::Kind::enter, url.toString()};
    }
    if (typeText == QLatin1String("leave"))
        return {Report::Kind::leave, {}};
    return {};
}

void LinkHoverBridge::postMessage(const QVariant& body) {
    const Report report = read(body);
    switch (report.kind) {
    case Report::Kind::ignored:
        return;
    case Report::Kind::enter:
        emit entered(report.url);
        return;
    case Report::Kind::leave:
        emit left();
        return;
    }
}

} // namespace postlark

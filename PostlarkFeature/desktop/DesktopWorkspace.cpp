// DesktopWorkspace.cpp - the desktop's file manager and default applications.
#include "desktop/DesktopWorkspace.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QString>
#include <QStringList>

#include <utility>

namespace postlark {

namespace {

QUrl fileURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

} // namespace

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, URLOpener opener)
    : bus_(std::move(bus)), opener_(std::move(opener)) {
    // An empty opener is replaced by the desktop's default handler, so `opener_` is always
    // callable.
    if (!opener_)
        opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool DesktopWorkspace::revealInFileManager(const std::filesystem::path& item) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup identifier; the identifier is sent empty.
    call << QStringList{fileURL(item).toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent; it frees itself through `deleteLater` once the reply or error
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [opener = opener_, folder = fileURL(item.parent_path())](QDBusPendingCallWatcher* done) {
                         // No file manager on the bus (or it failed): show at least the folder.
                         if (done->isError())
                             opener(folder);
                         done->deleteLater();
                     });
    // The D-Bus answer comes later, so success is reported as soon as the call is sent.
    return true;
}

bool DesktopWorkspace::openFile(const std::filesystem::path& file) {
    return opener_(fileURL(file));
}

bool DesktopWorkspace::openURL(const std::string& url) {
    // In strict mode a malformed URL becomes an invalid QUrl, and the opener's answer is returned
    // as is.
    return opener_(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace postlark

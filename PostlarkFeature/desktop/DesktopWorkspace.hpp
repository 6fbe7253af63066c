// DesktopWorkspace.hpp - the desktop's file manager and default applications.
#pragma once

#include "platform/Workspace.hpp"

#include <QDBusConnection>
#include <QUrl>

#include <functional>

namespace postlark {

/// Reveals items through the file manager's D-Bus interface (org.freedesktop.FileManager1
/// ShowItems, called asynchronously so a slow or activating file manager never blocks the window);
/// where no service answers on that name, the item's parent folder is opened instead. Files and
/// links open with the desktop's default application (`QDesktopServices::openUrl`).
///
/// Main thread only (the thread of the Qt application). Failures are not reported beyond the
/// fallback: each request answers true once it is on its way.
class DesktopWorkspace final : public Workspace {
public:
    /// Opens a URL with the desktop's handler; `QDesktopServices::openUrl` unless a test replaces it.
    using URLOpener = std::function<bool(const QUrl&)>;

    explicit DesktopWorkspace(QDBusConnection bus = QDBusConnection::sessionBus(), URLOpener opener = {});

    bool revealInFileManager(const std::filesystem::path& item) override;
    bool openFile(const std::filesystem::path& file) override;
    bool openURL(const std::string& url) override;

private:
    QDBusConnection bus_;
    URLOpener opener_;
};

} // namespace postlark

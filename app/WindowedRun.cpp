// WindowedRun.cpp - runs Postlark with its main window when a display is available.
#include "WindowedRun.hpp"

#include "desktop/DBusNotifier.hpp"
#include "desktop/DesktopClipboard.hpp"
#include "desktop/DesktopSavePanel.hpp"
#include "desktop/DesktopWorkspace.hpp"
#include "desktop/InstalledApp.hpp"
#include "desktop/LauncherEntryBadge.hpp"
#include "desktop/QtSoundPlayer.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/DescriptorLimit.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/InstallLocationPresenter.hpp"
#include "viewer/MessageDetailView.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace postlark {

namespace {

// True only when the variable exists and is not empty, so an exported but empty `DISPLAY=` counts
// as no display.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

// The offscreen check comes first and wins. For example, `QT_QPA_PLATFORM=offscreen` together with
// `DISPLAY=:0` answers false, while `WAYLAND_DISPLAY=wayland-0` alone answers true.
bool WindowedRun::isWanted() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform) == "offscreen")
        return false;
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

int WindowedRun::run(int argc, char** argv) {
    // The application object is the first Qt object created here, and it is the last local
    // destroyed when `run` returns, after the window, model and services declared below it.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Postlark"));
    QApplication::setDesktopFileName(QStringLiteral("org.postlark.Postlark"));

    // The limit is raised before the backend is built, so the files and sockets it opens count
    // against the raised limit.
    DescriptorLimit::raiseToHardLimit();
    UserDefaults& defaults = UserDefaults::standard();
    std::unique_ptr<InboxBackend> backend;
    try {
        // An exception from loading the configuration or from constructing the backend is logged,
        // and the run ends with status 1 before any window exists.
        backend = std::make_unique<InboxBackend>(ServerConfiguration::load(defaults));
    } catch (const std::exception& error) {
        systemLog("Unable to initialize InboxBackend: " + std::string(error.what()));
        return 1;
    }

    // These services are declared before the model that receives them, so by reverse destruction
    // order they outlive the model and the window.
    DBusNotifier notifier;
    LauncherEntryBadge badge;
    QtSoundPlayer sound;
    DesktopClipboard clipboard;
    DesktopWorkspace workspace;
    DesktopSavePanel savePanel;
    const bool installed = InstalledApp::isInstalled(InstalledApp::current(/*hasDisplay=*/true));
    InboxViewModel model(std::move(backend), defaults,
                         DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, installed);
    InstallLocationPresenter installLocation(model);
    // The factory captures `model` and `defaults` by reference. Both live in this frame longer
    // than the window, which is declared after them. Each detail view is created with `parent`, so
    // the Qt parent deletes it.
    MainWindow window(model, MainWindow::Services{clipboard,
                                                  defaults,
                                                  {},
                                                  &installLocation,
                                                  [&model, &defaults](QWidget* parent) -> MessageDetailPane* {
                                                      return new MessageDetailView(model, defaults, parent);
                                                  }});
    // The save panel is built before the window exists, so it only gets the window here, once the
    // window has been constructed.
    savePanel.setWindow(&window);
    window.show();
    // `exec` blocks until the loop quits, and its result becomes the process exit status.
    return application.exec();
}

} // namespace postlark

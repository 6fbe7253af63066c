// PostlarkApp.hpp - the application object: the view model, the updater, the menus and the main windows.
#pragma once

#include "inbox/DesktopServices.hpp"
#include "shell/UpdateCheckBridge.hpp"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tamber {
class AppsCatalog;
} // namespace tamber

namespace postlark {

class AppMenus;
class InboxViewModel;
class InstallLocationReminder;
class MainWindow;
class MessageDetailPane;
class Updater;
class UpdaterController;
class UserDefaults;

/// The root of the windowed program. Its constructor only queues the two launch tasks (the app
/// catalogue's first download, the What's New check) and asks the notifier whether a notification
/// service is there; the view model (with the backend and its store folder) and the update controller
/// are built on first use, in practice when the first main window opens. Every main window shows the
/// same view model and carries the same menus; closing the last one, or choosing Quit, stops the
/// listeners and then ends the event loop.
///
/// A store that cannot be created is reported ("Unable to initialize InboxBackend: " and the cause)
/// on standard error and in a critical message box, and no window opens: `run` then ends with 1.
///
/// Threading: main thread, after the QApplication exists. Ownership: owns the view model, the update
/// controller and the bridge that shows its state in the settings, the menus and the main windows
/// (and, when `Environment` brings none, the app catalogue); the services in `Environment` are
/// borrowed and must outlive it. Errors: none thrown.
class PostlarkApp final : public QObject {
    Q_OBJECT

public:
    struct LaunchTasks {
        std::function<void()> loadCatalogue;
        std::function<void()> showWhatsNewIfUpdated;
    };

    /// What the program hands in, and a test replaces.
    struct Environment {
        UserDefaults& defaults;
        DesktopServices services;
        bool isRunningFromInstalledApp = false;
        /// Where the store lives; none: its default folder.
        std::optional<std::filesystem::path> storeRoot;
        std::function<std::shared_ptr<Updater>()> makeUpdater;
        /// The key the updater is configured with; none: self-updating off.
        std::optional<std::string> updatePublicKey;
        LaunchTasks launchTasks;
        /// The app catalogue the menus show; none: one of its own over the user's cache.
        tamber::AppsCatalog* catalog = nullptr;
        /// Each window's message pane; none: the stand-in.
        std::function<MessageDetailPane*(InboxViewModel&, QWidget* parent)> makeDetailPane;
        /// The install-location check, made with the view model; none: no reminder.
        std::function<std::unique_ptr<InstallLocationReminder>(InboxViewModel&)> makeInstallLocation;
        /// Shows the start-up failure to the user.
        std::function<void(const QString& message)> showFatalError;
        /// The What's New command.
        std::function<void()> showWhatsNew;
    };

    /// Whether a display is available (DISPLAY or WAYLAND_DISPLAY set and not empty) and Qt is not
    /// told to draw offscreen; otherwise the program runs headless.
    static bool isWindowed();
    /// The windowed program: the QApplication, the desktop services, this object and its first
    /// window; answers the exit status.
    static int run(int argc, char** argv);

    explicit PostlarkApp(Environment environment, QObject* parent = nullptr);
    ~PostlarkApp() override;

    /// The one view model, built on the first call; null when the store cannot be created.
    InboxViewModel* viewModel();
    /// Whether the view model has been built.
    bool hasViewModel() const { return model_ != nullptr; }
    /// The one update controller, built on the first call.
    UpdaterController& updater();
    /// Whether an update check can start, and the action that starts one, for the settings window.
    UpdateCheckBridge& updateChecks() { return updateChecks_; }
    /// The menus, built with the first window; null before.
    AppMenus* menus() const { return menus_.get(); }

    /// Opens and shows another main window on the view model; null when the view model cannot be built.
    MainWindow* openMainWindow();
    /// The open main windows, oldest first.
    std::vector<MainWindow*> mainWindows() const;
    /// Closes the active window (a main window or another one of this program).
    void closeActiveWindow();
    /// Stops the listeners, then ends the event loop. A second call while the first runs does nothing.
    QCoro::Task<> quit();

    /// Opens the settings window; set by whoever builds it (none: "Settings…" does nothing).
    std::function<void()> openSettings;
    /// Opens the settings window on its About tab (none: `openSettings`).
    std::function<void()> openAbout;

private:
    void queueLaunchWork();
    void mainWindowClosed(MainWindow* gone);

    Environment environment_;
    std::unique_ptr<InboxViewModel> model_;
    bool modelFailed_ = false;
    std::unique_ptr<InstallLocationReminder> installLocation_;
    std::unique_ptr<tamber::AppsCatalog> ownCatalog_;
    // Before the controller that fills it, so it is destroyed after it.
    UpdateCheckBridge updateChecks_;
    std::unique_ptr<UpdaterController> updater_;
    std::unique_ptr<AppMenus> menus_;
    std::vector<MainWindow*> windows_;
    bool quitting_ = false;
};

} // namespace postlark

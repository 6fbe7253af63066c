// PostlarkApp.cpp - the application object: the view model, the updater, the menus and the main windows.
#include "PostlarkApp.hpp"

#include "AppMenus.hpp"
#include "NoUpdater.hpp"
#include "UpdaterController.hpp"
#include "desktop/DBusNotifier.hpp"
#include "desktop/DesktopClipboard.hpp"
#include "desktop/DesktopSavePanel.hpp"
#include "desktop/DesktopWorkspace.hpp"
#include "desktop/InstalledApp.hpp"
#include "desktop/LauncherEntryBadge.hpp"
#include "desktop/PortalSystemAppearance.hpp"
#include "desktop/QtSoundPlayer.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/QtMainThreadDispatcher.hpp"
#include "inbox/StartFailure.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/DescriptorLimit.hpp"
#include "platform/Notifier.hpp"
#include "platform/SystemLog.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/ApplicationIcon.hpp"
#include "shell/InboxSettingsModel.hpp"
#include "shell/InstallLocationPresenter.hpp"
#include "shell/PostlarkCatalog.hpp"
#include "shell/PostlarkChangelog.hpp"
#include "shell/SettingsNavigator.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/TaskPoolRunner.hpp"
#include "shell/UpdateCheckBridge.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/InstallLocationReminder.hpp"
#include "window/MainWindow.hpp"
#include "widgets/PlainText.hpp"

#include "TamberApps/AppsCatalog.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace postlark {

namespace {

// True only when the variable exists and is not empty, so an empty DISPLAY counts as no display at
// all.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// The one settings window, made when first asked for, over the application's view model; hidden,
/// not closed, by its close button, and never keeping the program running.
class SettingsWindowHost {
public:
    // Only borrows: in `run` every referenced object is a local declared before the host, so each
    // outlives it.
    SettingsWindowHost(PostlarkApp& app, UserDefaults& defaults, Clipboard& clipboard, SettingsNavigator& navigator,
                       tamber::AppsCatalog& catalog)
        : app_(app), defaults_(defaults), clipboard_(clipboard), navigator_(navigator), catalog_(catalog) {}

    // Builds the settings model and window on the first call only; later calls just bring the same
    // window forward again after its close button hid it.
    void show() {
        InboxViewModel* model = app_.viewModel();
        // The store could not be created, so there is nothing to show settings for; the failure
        // was already reported when the view model was first asked for.
        if (!model)
            return;
        if (!window_) {
            // Made before the window that borrows it, and declared before `window_`, so the window
            // is destroyed first.
            model_ = std::make_unique<InboxSettingsModel>(*model);
            window_ = std::make_unique<SettingsWindow>(
                SettingsWindow::Services{*model_, defaults_, clipboard_, navigator_, catalog_, taskPoolRunner()});
            // Qt then leaves this window out when deciding whether the last window has closed.
            window_->setAttribute(Qt::WA_QuitOnClose, false);
            UpdateCheckBridge& bridge = app_.updateChecks();
            SettingsWindow* window = window_.get();
            // Seeds the current state before connecting, so a window made after the bridge's last
            // change still shows the right value.
            window->setCanCheckForUpdates(bridge.canCheck());
            QObject::connect(&bridge, &UpdateCheckBridge::canCheckChanged, window,
                             [window, &bridge] { window->setCanCheckForUpdates(bridge.canCheck()); });
            // Safe to hold the bridge by reference: it is a member of the application object,
            // which `run` destroys after this host.
            window->setCheckForUpdatesAction([&bridge] { bridge.checkForUpdates(); });
        }
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

private:
    PostlarkApp& app_;
    UserDefaults& defaults_;
    Clipboard& clipboard_;
    SettingsNavigator& navigator_;
    tamber::AppsCatalog& catalog_;
    std::unique_ptr<InboxSettingsModel> model_;
    std::unique_ptr<SettingsWindow> window_;
};

// Serves as the application object's `showFatalError`.
void showCriticalMessage(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Postlark"), QString());
    // It stands in for the main window that could not open, so it looks like it.
    DarkWindowAppearance::applyTo(&box);
    // The cause is a system error text: shown literally, never as markup.
    PlainText::setMessageBoxText(&box, message);
    // Blocks in a local event loop until the user dismisses the box, so the start-up failure is
    // seen before `run` returns 1.
    box.exec();
}

} // namespace

// Offscreen wins over a display: with QT_QPA_PLATFORM=offscreen and DISPLAY=:0 this answers false.
bool PostlarkApp::isWindowed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform) == "offscreen")
        return false;
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

// Order matters: the QApplication comes first, the services next, then the application object,
// then the settings host; locals are destroyed in reverse, so each borrower goes before what it
// borrows.
int PostlarkApp::run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Postlark"));
    QApplication::setDesktopFileName(QStringLiteral("org.postlark.Postlark"));
    // The application object decides when the program ends: after the listeners have stopped.
    QApplication::setQuitOnLastWindowClosed(false);
    QtMainThreadDispatcher::install();
    // Done before the view model, and so before any listener or the store opens descriptors.
    DescriptorLimit::raiseToHardLimit();

    // Borrowed by the application object through `Environment`; declared before it, so they
    // outlive it.
    DBusNotifier notifier;
    LauncherEntryBadge badge;
    QtSoundPlayer sound;
    DesktopClipboard clipboard;
    DesktopWorkspace workspace;
    DesktopSavePanel savePanel;
    PortalSystemAppearance appearance;
    UserDefaults& defaults = UserDefaults::standard();
    // Made before the application object and the settings window, so both go before them.
    const std::unique_ptr<tamber::AppsCatalog> catalog = PostlarkCatalog::make();
    SettingsNavigator navigator;
    // No store root is given, so the store uses its default folder; the updater is always the one
    // that never updates.
    PostlarkApp app(Environment{
        defaults,
        DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel},
        InstalledApp::isInstalled(InstalledApp::current(/*hasDisplay=*/true)),
        std::nullopt,
        [] { return std::make_shared<NoUpdater>(); },
        UpdaterController::buildPublicKey() ? std::optional<std::string>(*UpdaterController::buildPublicKey())
                                            : std::nullopt,
        LaunchTasks{[&catalog] { PostlarkCatalog::loadIfNeeded(*catalog); },
                    [] { PostlarkChangelog::showWhatsNewIfUpdated(); }},
        catalog.get(),
        [&defaults, &appearance](InboxViewModel& model, QWidget* parent) -> MessageDetailPane* {
            // The pane is created with `parent`, so Qt's parent-child ownership deletes it with
            // its window.
            auto* view = new MessageDetailView(model, defaults, parent);
            view->setSystemAppearance(&appearance);
            return view;
        },
        [](InboxViewModel& model) { return std::make_unique<InstallLocationPresenter>(model); },
        &showCriticalMessage,
        &PostlarkChangelog::showWhatsNew,
    });
    // Save dialogs open over the main window the user works in.
    QObject::connect(&application, &QApplication::focusChanged, &app, [&savePanel](QWidget*, QWidget* now) {
        // `now` is null when focus leaves the program; focus in the settings window or a dialog
        // leaves the save panel on the last main window.
        if (now)
            if (auto* window = qobject_cast<MainWindow*>(now->window()))
                savePanel.setWindow(window);
    });
    // Declared after the application object so it is destroyed first, taking its window and the
    // lambdas holding the bridge with it.
    SettingsWindowHost settings(app, defaults, clipboard, navigator, *catalog);
    navigator.setOpenAction([&settings] { settings.show(); });
    app.openSettings = [&settings] { settings.show(); };
    app.openAbout = [&navigator] { navigator.openAbout(); };
    // Builds the view model; a null result means the store failed and the critical message has
    // already been shown.
    MainWindow* first = app.openMainWindow();
    if (!first)
        return 1;
    // Set directly, since no focus change may arrive before the user's first save.
    savePanel.setWindow(first);
    // Returns once `quit` has stopped the listeners and called QCoreApplication::quit.
    return application.exec();
}

PostlarkApp::PostlarkApp(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // Every window takes the application's icon unless it sets its own.
    QApplication::setWindowIcon(ApplicationIcon::icon());
    // Runs only after the fields are set, since the queued tasks come from `environment_`.
    queueLaunchWork();
}

// Setting `quitting_` first keeps `mainWindowClosed`, reached through each window's destroyed
// signal, from starting `quit`.
PostlarkApp::~PostlarkApp() {
    // The windows read the view model and carry the menus: they go first, without starting a quit.
    quitting_ = true;
    // Iterates a copy, so the erase done by `mainWindowClosed` during each delete cannot
    // invalidate the loop.
    for (MainWindow* window : mainWindows())
        delete window;
    // The menus go after the windows that carry them.
    menus_.reset();
}

void PostlarkApp::queueLaunchWork() {
    // Both tasks run from the loop, after the first window: neither delays it, nor waits for the other.
    if (environment_.launchTasks.loadCatalogue)
        QTimer::singleShot(0, this, environment_.launchTasks.loadCatalogue);
    if (environment_.launchTasks.showWhatsNewIfUpdated)
        QTimer::singleShot(0, this, environment_.launchTasks.showWhatsNewIfUpdated);
    // The desktop asks no permission for notifications; whether a service is there to show them is
    // checked once. Only a failed check is worth a line.
    environment_.services.notifier.checkService([](std::optional<std::string> error) {
        if (error)
            systemLog("Notification permission error: " + *error);
    });
}

// Caches both outcomes: after a failed attempt every call answers null without retrying or showing
// the error again.
InboxViewModel* PostlarkApp::viewModel() {
    if (model_ || modelFailed_)
        return model_.get();
    std::unique_ptr<InboxBackend> backend;
    // The configuration load is inside the try too, so a failure there is reported the same way as
    // a store failure.
    try {
        backend = std::make_unique<InboxBackend>(ServerConfiguration::load(environment_.defaults),
                                                 environment_.storeRoot);
    } catch (const std::exception& error) {
        modelFailed_ = true;
        const std::string message = StartFailure::storeUnavailable(error);
        systemLog(message);
        // Without a handler the failure is only logged.
        if (environment_.showFatalError)
            environment_.showFatalError(QString::fromStdString(message));
        return nullptr;
    }
    // Takes ownership of the backend.
    model_ = std::make_unique<InboxViewModel>(std::move(backend), environment_.defaults,
                                              environment_.services, environment_.isRunningFromInstalledApp);
    // Built once, after the model it needs, and handed to every window opened afterwards.
    if (environment_.makeInstallLocation)
        installLocation_ = environment_.makeInstallLocation(*model_);
    return model_.get();
}

// Built once; a missing factory falls back to the updater that never updates.
UpdaterController& PostlarkApp::updater() {
    if (!updater_) {
        std::shared_ptr<Updater> updater =
            environment_.makeUpdater ? environment_.makeUpdater() : std::make_shared<NoUpdater>();
        std::optional<std::string_view> key;
        // The view points into `environment_`, the first member and so the last destroyed, which
        // outlives the controller.
        if (environment_.updatePublicKey)
            key = *environment_.updatePublicKey;
        updater_ = std::make_unique<UpdaterController>(std::move(updater), key, updateChecks_);
    }
    return *updater_;
}

MainWindow* PostlarkApp::openMainWindow() {
    InboxViewModel* model = viewModel();
    if (!model)
        return nullptr;
    // One set of menus for all windows, built with the first and attached to each.
    if (!menus_) {
        // The own catalogue is made only when `Environment` brings none.
        if (!environment_.catalog && !ownCatalog_)
            ownCatalog_ = PostlarkCatalog::make();
        tamber::AppsCatalog& catalog = environment_.catalog ? *environment_.catalog : *ownCatalog_;
        menus_ = std::make_unique<AppMenus>(*model, updater(), catalog, environment_.services.workspace,
                                            AppMenus::Commands{
                                                [this] { openMainWindow(); },
                                                [this] { closeActiveWindow(); },
                                                [this] { quit(); },
                                                [this] {
                                                    if (openSettings)
                                                        openSettings();
                                                },
                                                [this] {
                                                    // Without an About action the command opens the
                                                    // settings window as it is.
                                                    if (openAbout)
                                                        openAbout();
                                                    else if (openSettings)
                                                        openSettings();
                                                },
                                                [this] {
                                                    if (environment_.showWhatsNew)
                                                        environment_.showWhatsNew();
                                                },
                                            });
    }
    // Left empty when no factory is given.
    std::function<MessageDetailPane*(QWidget*)> makePane;
    if (environment_.makeDetailPane)
        makePane = [this, model](QWidget* parent) { return environment_.makeDetailPane(*model, parent); };
    auto* window =
        new MainWindow(*model, MainWindow::Services{environment_.services.clipboard, environment_.defaults,
                                                    [this] {
                                                        if (openSettings)
                                                            openSettings();
                                                    },
                                                    installLocation_.get(), std::move(makePane)});
    // Closing deletes the window, which emits destroyed and reaches `mainWindowClosed`.
    window->setAttribute(Qt::WA_DeleteOnClose);
    menus_->attachTo(*window);
    // Only the pointer's value is used once the window is going.
    connect(window, &QObject::destroyed, this, [this, window] { mainWindowClosed(window); });
    // Appended, which keeps `windows_` oldest first.
    windows_.push_back(window);
    window->show();
    return window;
}

// Answers a copy, so callers may close windows while iterating it.
std::vector<MainWindow*> PostlarkApp::mainWindows() const {
    return windows_;
}

// A null active window, as when the program has no focus, closes nothing.
void PostlarkApp::closeActiveWindow() {
    if (QWidget* active = QApplication::activeWindow())
        active->close();
}

// Erases by pointer value only; the window is already being destroyed.
void PostlarkApp::mainWindowClosed(MainWindow* gone) {
    std::erase(windows_, gone);
    // Without a main window no menu bar remains to reach the program by.
    if (windows_.empty() && !quitting_)
        quit();
}

// `quitting_` is set before the wait, so a second call, the last window closing or the destructor
// starts no second stop.
QCoro::Task<> PostlarkApp::quit() {
    if (quitting_)
        co_return;
    quitting_ = true;
    // The object may be destroyed while the stop is awaited; the guard skips ending the loop then.
    QPointer<PostlarkApp> self(this);
    // Without a view model there are no listeners, and the loop ends at once.
    if (model_)
        co_await model_->listener().stopServer();
    // quit closes the remaining windows, then ends the loop; without a running loop it does nothing.
    if (self)
        QCoreApplication::quit();
}

} // namespace postlark

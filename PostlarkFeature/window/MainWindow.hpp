// MainWindow.hpp - the main window: three columns, the toolbar, the server error alert and the install
// reminder.
#pragma once

#include "window/OnboardingSnippet.hpp"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string_view>

class QMessageBox;
class QSplitter;

namespace postlark {

class Clipboard;
class DetailColumn;
class InboxViewModel;
class InstallLocationReminder;
class MainWindowToolbar;
class MessageDetailPane;
class OnboardingCard;
class RebuildScheduler;
class UserDefaults;

/// The main window: the mailbox sidebar, the message list and the detail column side by side in a
/// splitter (only the sidebar collapses), the toolbar across the top, always dark (its menus and
/// alerts too), titled "Postlark", never smaller than 960 by 620.
///
/// It attaches itself to the view model's focused-message load (one load per focus change, however
/// many windows show it), presents the "Server Error" alert while `showingServerError` holds
/// (closing it writes false), and on every show offers the install-location notice unless the
/// program is installed or the user asked not to be reminded ("suppressInstallLocationNotice"). The
/// onboarding card's chosen snippet is this window's state, starting at Laravel and never stored.
///
/// Threading: main thread. Ownership: the caller owns the window; `model`, the clipboard, the
/// defaults and the reminder are borrowed and outlive it. Errors: none; failures are the view
/// model's to report.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    /// What the application shell hands the window besides the view model.
    struct Services {
        Clipboard& clipboard;
        /// Holds "suppressInstallLocationNotice".
        UserDefaults& defaults;
        /// Opens the settings window; none: the settings controls do nothing.
        std::function<void()> openSettings;
        /// The install-location check; none: no reminder is offered.
        InstallLocationReminder* installLocation = nullptr;
        /// Makes the detail column's message pane as a child of the given widget; none: a stand-in.
        std::function<MessageDetailPane*(QWidget* parent)> makeDetailPane;
    };

    static constexpr std::string_view suppressInstallLocationNoticeKey = "suppressInstallLocationNotice";
    static constexpr int minimumWindowWidth = 960;
    static constexpr int minimumWindowHeight = 620;

    MainWindow(InboxViewModel& model, Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    OnboardingSnippet selectedSnippet() const { return selectedSnippet_; }
    void setSelectedSnippet(OnboardingSnippet snippet);

    QSplitter* columns() const { return columns_; }
    QWidget* sidebarColumn() const;
    QWidget* listColumn() const;
    DetailColumn* detailColumn() const { return detail_; }
    MainWindowToolbar* toolbar() const { return toolbar_; }
    OnboardingCard* onboardingCard() const { return card_; }
    /// The "Server Error" alert while it is open; null otherwise.
    QMessageBox* serverErrorAlert() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildServerErrorAlert();
    void openServerErrorAlert();
    void checkInstallLocation();

    InboxViewModel& model_;
    Services services_;
    OnboardingSnippet selectedSnippet_ = OnboardingSnippet::laravel;
    bool showingInstallLocationNotice_ = false;

    MainWindowToolbar* toolbar_;
    QSplitter* columns_;
    OnboardingCard* card_;
    DetailColumn* detail_;
    RebuildScheduler* alertRebuild_;
    QPointer<QMessageBox> serverErrorAlert_;
};

} // namespace postlark

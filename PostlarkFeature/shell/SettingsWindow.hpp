// SettingsWindow.hpp - the settings window: General, Our Apps and About, and the draft commit.
#pragma once

#include "TamberChangelog/PoolRunner.hpp"
#include "model/ServerConfiguration.hpp"
#include "shell/SettingsNavigator.hpp"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace tamber {
class AppsCatalog;
}

namespace postlark {

class Clipboard;
class ConnectAnAgentBlock;
class WholeWordsText;
class ListenerRestart;
class SettingField;
class SettingsAboutTab;
class SettingsSection;
class SettingsModel;
class UserDefaults;

/// The settings window. Its tabs follow the navigator's selection both ways. The General tab edits
/// a draft of the listener configuration, which takes effect only through `commitDraft`: Return in
/// one of the four text fields, focus leaving one of them for another widget of this window (or
/// for none while the window stays active), a click on "Start server automatically" or on the
/// Enable API switch, the token actions and Reset to Defaults. Closing or hiding the window, or
/// switching to another application, commits nothing; Escape and Ctrl+W close it. Showing the window loads
/// the configuration in force into the draft and the fields; uncommitted edits are lost then.
///
/// A commit trims spaces and tabs around both bind addresses, reads the port fields' text into the
/// draft, drops the brackets around an IPv6 API bind address, adds a token when the API binds
/// beyond loopback, refuses a port outside 1-65535 or an API bind address that is blank or neither
/// an IP address nor a host name with a line under the row ("Not saved: …"), and otherwise makes
/// the draft the configuration in force and has `ListenerRestart` restart (or start) the
/// listeners. The exposure warning follows the draft's API bind address while the commit would
/// take it, else the one in force. The notification, viewer and install-location rows write their
/// preferences at once.
///
/// The token and any command that carries it are copied with the clipboard's secret mark; neither is
/// ever logged.
///
/// Threading: main thread. Ownership: the services are borrowed and must outlive the window; the
/// restart runs belong to the window and end quietly when it goes. Errors: none reach the caller.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    enum class Field { bindAddress, port, apiPort, apiBindAddress };

    struct Services {
        SettingsModel& model;
        /// Holds "suppressInstallLocationNotice".
        UserDefaults& defaults;
        Clipboard& clipboard;
        SettingsNavigator& navigator;
        tamber::AppsCatalog& appsCatalog;
        tamber::PoolRunner runOnPool;
    };

    static constexpr int minimumWidth = 560;
    static constexpr int idealWidth = 600;
    static constexpr int maximumWidth = 640;
    static constexpr int minimumHeight = 500;

    explicit SettingsWindow(Services services, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    const ServerConfiguration& draftConfiguration() const { return draft_; }
    /// Applies the draft when it passes the checks (see the class comment).
    void commitDraft();
    /// Default listener settings, sound on, quoted-printable decoding off, links in the default
    /// browser, then a commit. The install-location reminder is left alone.
    void resetToDefaults();
    /// Replaces the clipboard's contents with `text`, marked secret when it carries the token.
    void copyToPasteboard(const std::string& text, bool secret);

    /// The update-check seam of the About tab (see `SettingsAboutTab`).
    void setCanCheckForUpdates(bool canCheck);
    void setCheckForUpdatesAction(std::function<void()> action);

    // The parts tests and the application reach.
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* field(Field field) const { return fields_[static_cast<std::size_t>(field)]; }
    /// The "Not saved: …" line under the row of `field` (hidden while there is none).
    QLabel* fieldError(Field field) const { return errors_[static_cast<std::size_t>(field)]; }
    QWidget* generalColumn() const { return generalColumn_; }
    ListenerRestart& listenerRestart() const { return *restart_; }
    SettingsAboutTab* aboutTab() const { return about_; }
    ConnectAnAgentBlock* agentBlock() const { return agent_; }

protected:
    void showEvent(QShowEvent* event) override;
    /// Coming back to the window re-reads the install-location reminder, which the main window's
    /// notice may have changed meanwhile (user defaults send no change signal).
    void changeEvent(QEvent* event) override;

private:
    // Building (SettingsWindowGeneral.cpp).
    QWidget* buildGeneralTab();
    void buildServerSection(SettingsSection* section);
    void buildAPISection(SettingsSection* section);
    void buildPreferenceSections(QWidget* column, QVBoxLayout* stack);
    QLabel* makeErrorLine(Field field, QWidget* parent);
    QLineEdit* makeField(Field field, const QString& placeholder, const QString& accessibleName);

    // Showing the draft.
    /// Fills every listener widget from the draft without running any handler.
    void loadDraftIntoWidgets();
    /// The parts derived from the draft: loopback notice, token row, agent block.
    void refreshAPIDerived();
    void refreshPreferences();
    void setFieldError(Field field, const QString& text);
    void clearFieldErrors();

    // Commit triggers.
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isCommitField(const QWidget* widget) const;
    /// Reads a port field's text into the draft; a refused text reverts to the draft's port.
    void takePortText(Field field);
    void onTokenGenerate();
    void onTokenClear();

    Services services_;
    ServerConfiguration draft_;
    ListenerRestart* restart_;
    QMetaObject::Connection focusConnection_;

    QTabWidget* tabs_;
    QScrollArea* generalScroll_ = nullptr;
    QWidget* generalColumn_ = nullptr;
    SettingsAboutTab* about_ = nullptr;
    std::array<QLineEdit*, 4> fields_{};
    std::array<QLabel*, 4> errors_{};
    QCheckBox* autoStart_ = nullptr;
    QCheckBox* apiEnabled_ = nullptr;
    QWidget* exposureNotice_ = nullptr;
    SettingField* tokenRow_ = nullptr;
    WholeWordsText* tokenDisplay_ = nullptr;
    QPushButton* tokenGenerate_ = nullptr;
    QPushButton* tokenCopy_ = nullptr;
    QPushButton* tokenClear_ = nullptr;
    ConnectAnAgentBlock* agent_ = nullptr;
    QCheckBox* playSound_ = nullptr;
    QCheckBox* decodeQuotedPrintable_ = nullptr;
    QComboBox* linkOpenBehavior_ = nullptr;
    QCheckBox* installReminder_ = nullptr;
};

} // namespace postlark

// InstallLocationNoticeView.hpp - the notice that offers to move Postlark into ~/Applications.
#pragma once

#include "shell/AppInstallLocation.hpp"
#include "shell/RelocationService.hpp"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace postlark {

/// A window-modal dialog, 440 wide, telling the user that Postlark runs from outside
/// ~/Applications and offering to move it there ("Move and Reopen", the default button, shown
/// only while a move is possible) or to carry on ("Run From Here", also Escape and the title-bar
/// close). While a move runs every control is disabled and closing is ignored; a failed move shows
/// its reason above the manual steps. The presenter opens it with `open()`; "Run From Here" rejects
/// it, a successful move accepts it and then reopens the program through the relocator.
///
/// Main thread only. `relocator` must outlive the dialog. `onSuppress` runs at most once, before the
/// dialog closes, when "Run From Here" is chosen with "Don't remind me again" ticked.
class InstallLocationNoticeView : public QDialog {
    Q_OBJECT
public:
    InstallLocationNoticeView(AppInstallLocation::Status status, RelocationService& relocator,
                              std::function<void()> onSuppress, QWidget* parent = nullptr);

    /// The explanation shown under the title for `status`.
    static QString description(AppInstallLocation::Status status);

    /// "Run From Here", unless a move is running.
    void reject() override;

private:
    void moveAndReopen();
    void setMoving(bool moving);
    /// Rebuilds the content group and the move button's presence from the current state.
    void rebuildContent();
    void addStepRow(const QIcon& icon, const QString& text, const QString& iconName);
    void addManualSteps();
    void advanceSpinner();

    RelocationService& relocator_;
    std::function<void()> onSuppress_;
    bool moving_ = false;
    std::optional<QString> failure_;

    QGroupBox* contentGroup_;
    QVBoxLayout* contentRows_;
    QCheckBox* stopReminding_;
    QPushButton* runFromHere_;
    QPushButton* moveAndReopen_;
    QTimer* spinnerTimer_;
    int spinnerAngle_ = 0;
};

} // namespace postlark

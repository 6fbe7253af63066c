// MainWindowToolbar.hpp - the main window's toolbar: server start and stop, refresh, preview appearance,
// settings.
#pragma once

#include "inbox/EmailContentTheme.hpp"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QToolBar>

#include <cstdint>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

namespace postlark {

class InboxViewModel;
class RebuildScheduler;

/// A fixed toolbar across the top of the main window: a flexible space, then the server button (its
/// title and colour state whether the capture server runs; disabled while the view model is busy),
/// the refresh button, the appearance menu (the HTML preview's theme, following `contentTheme`
/// however it is set) and the settings button. It follows `isServerRunning`, `isBusy`,
/// `configuration` and `contentTheme`, rebuilding once per event-loop turn.
///
/// Actions start the view-model operation and return at once; the server button decides between
/// start and stop when it is clicked. Settings are opened through the function the window is given.
///
/// Threading: main thread. Ownership: a QObject child of its parent; `model` is borrowed and outlives
/// it. Errors: none; failures are reported by the view model.
class MainWindowToolbar : public QToolBar {
    Q_OBJECT

public:
    /// Everything the server button shows for one state.
    struct ServerButtonLook {
        QString text;
        QString symbolName;
        QColor colour;
        bool enabled = true;
        QString toolTip;
        QString accessibleName;
        QString accessibleDescription;
    };

    static ServerButtonLook serverButtonLook(bool running, bool busy, std::int64_t port);
    static QString themeSymbolName(EmailContentTheme theme);

    MainWindowToolbar(InboxViewModel& model, std::function<void()> openSettings, QWidget* parent = nullptr);

    QToolButton* serverButton() const { return server_; }
    QToolButton* refreshButton() const { return refresh_; }
    QToolButton* appearanceButton() const { return appearance_; }
    QMenu* appearanceMenu() const { return appearanceMenu_; }
    QToolButton* settingsButton() const { return settings_; }
    /// The appearance menu's row for `theme`.
    QAction* themeAction(EmailContentTheme theme) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Sets up `button` (a new plain tool button when none is given) and adds it.
    QToolButton* addIconButton(const QString& objectName, const QString& symbolName,
                               QToolButton* button = nullptr);
    void buildAppearanceMenu();
    void rebuild();

    InboxViewModel& model_;
    std::function<void()> openSettings_;
    RebuildScheduler* rebuild_;
    QToolButton* server_;
    QToolButton* refresh_;
    QToolButton* appearance_;
    QMenu* appearanceMenu_;
    QActionGroup* themes_;
    QToolButton* settings_;
    /// The style's toolbar background for one height and palette, a strip repeated across.
    QPixmap bevel_;
    qint64 bevelPaletteKey_ = 0;
};

} // namespace postlark

// MainWindowToolbar.cpp - the main window's toolbar: server start and stop, refresh, preview appearance,
// settings.
#include "window/MainWindowToolbar.hpp"

#include "inbox/InboxPreferences.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "window/EmailContentThemeTexts.hpp"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolBar>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace postlark {

namespace {

/// Wide enough that the strip's pixels come from the middle of the style's drawing, away from its ends.
constexpr int bevelStripWidth = 16;

/// A tool button that opens its menu without the style's indicator arrow. Drawn by the window's own
/// style with its palette: a style sheet would take both away and paint the button light.
class MenuButtonWithoutIndicator final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &= ~QStyleOptionToolButton::HasMenu;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

} // namespace

MainWindowToolbar::ServerButtonLook MainWindowToolbar::serverButtonLook(bool running, bool busy,
                                                                        std::int64_t port) {
    ServerButtonLook look;
    look.enabled = !busy;
    if (running) {
        look.text = QStringLiteral("Running");
        look.symbolName = QStringLiteral("power");
        look.colour = WindowPalette::systemGreen();
        look.toolTip = QStringLiteral("Stop the SMTP capture server");
        look.accessibleName = QStringLiteral("Stop SMTP server");
        look.accessibleDescription = QStringLiteral("Stops capturing incoming emails");
        return look;
    }
    look.text = QStringLiteral("Stopped");
    look.symbolName = QStringLiteral("play.circle");
    look.colour = WindowPalette::systemOrange();
    look.toolTip = QStringLiteral("Start the SMTP capture server");
    look.accessibleName = QStringLiteral("Start SMTP server");
    look.accessibleDescription =
        QStringLiteral("Begins capturing emails on port %1").arg(QString::number(port));
    return look;
}

QString MainWindowToolbar::themeSymbolName(EmailContentTheme theme) {
    return symbolName(theme);
}

MainWindowToolbar::MainWindowToolbar(InboxViewModel& model, std::function<void()> openSettings,
                                     QWidget* parent)
    : QToolBar(parent), model_(model), openSettings_(std::move(openSettings)),
      rebuild_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("mainToolbar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setAccessibleName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    // A toolbar the user could hide would take the server controls with it.
    toggleViewAction()->setVisible(false);
    // Qt's overflow button, hidden while every item fits, must not be pressable from the
    // accessibility tree then.
    if (auto* overflow = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        DisabledWhileHidden::apply(overflow);
    setIconSize(QSize(18, 18));
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, WindowPalette::gray11());
    setPalette(own);

    auto* space = new QWidget(this);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(space);

    server_ = new QToolButton(this);
    server_->setObjectName(QStringLiteral("serverButton"));
    server_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    server_->setAutoRaise(true);
    // Start or stop is decided when the click runs, from the state at that moment.
    connect(server_, &QToolButton::clicked, this, [this] {
        if (model_.isServerRunning())
            model_.listener().stopServer();
        else
            model_.listener().startServer();
    });
    addWidget(server_);

    refresh_ = addIconButton(QStringLiteral("refreshButton"), QStringLiteral("arrow.clockwise"));
    refresh_->setText(QStringLiteral("Refresh"));
    refresh_->setToolTip(QStringLiteral("Reload messages from storage"));
    refresh_->setAccessibleName(QStringLiteral("Refresh mailboxes"));
    refresh_->setAccessibleDescription(QStringLiteral("Reloads all messages from disk storage"));
    connect(refresh_, &QToolButton::clicked, this, [this] { model_.reloadFromDisk(); });

    appearance_ = addIconButton(QStringLiteral("appearanceButton"), themeSymbolName(model_.contentTheme()),
                                new MenuButtonWithoutIndicator(this));
    appearance_->setText(QStringLiteral("Email Appearance"));
    appearance_->setAccessibleName(QStringLiteral("Email preview appearance"));
    appearance_->setPopupMode(QToolButton::InstantPopup);
    buildAppearanceMenu();

    settings_ = addIconButton(QStringLiteral("settingsButton"), QStringLiteral("gearshape"));
    settings_->setText(QStringLiteral("Settings"));
    settings_->setToolTip(QStringLiteral("Open Postlark settings"));
    settings_->setAccessibleName(QStringLiteral("Open settings"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        if (openSettings_)
            openSettings_();
    });

    // The overflow button Qt adds for items that do not fit; it shows only in a narrow toolbar.
    if (auto* overflow = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        overflow->setAccessibleName(QStringLiteral("More toolbar items"));

    rebuild_->watch(&model_, &InboxViewModel::isServerRunningChanged);
    rebuild_->watch(&model_, &InboxViewModel::isBusyChanged);
    rebuild_->watch(&model_, &InboxViewModel::configurationChanged);
    rebuild_->watch(&model_, &InboxViewModel::contentThemeChanged);
    rebuild_->rebuildNow();
}

QToolButton* MainWindowToolbar::addIconButton(const QString& objectName, const QString& symbolName,
                                              QToolButton* button) {
    if (!button)
        button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    SymbolIcon::apply(button, symbolName, palette().color(QPalette::WindowText),
                      WindowPalette::disabledSymbol(palette()));
    addWidget(button);
    return button;
}

void MainWindowToolbar::buildAppearanceMenu() {
    appearanceMenu_ = new QMenu(this);
    appearanceMenu_->setObjectName(QStringLiteral("appearanceMenu"));
    appearanceMenu_->setAccessibleName(QStringLiteral("Email Appearance"));
    appearanceMenu_->setToolTipsVisible(true);
    DarkWindowAppearance::propagateTo(appearanceMenu_);
    appearanceMenu_->addSection(QStringLiteral("Email Appearance"));
    themes_ = new QActionGroup(appearanceMenu_);
    themes_->setExclusive(true);
    for (EmailContentTheme theme : allEmailContentThemes) {
        QAction* row = appearanceMenu_->addAction(label(theme));
        row->setCheckable(true);
        row->setData(int(theme));
        row->setToolTip(helpText(theme));
        SymbolIcon::apply(row, themeSymbolName(theme), palette().color(QPalette::WindowText),
                          WindowPalette::disabledSymbol(palette()));
        themes_->addAction(row);
        connect(row, &QAction::triggered, this,
                [this, theme] { model_.preferences().setContentTheme(theme); });
    }
    appearance_->setMenu(appearanceMenu_);
    // The open menu takes the pointer, so the button hears no leave when it moves away meanwhile and
    // would stay drawn as hovered; once the menu is gone it is told where the pointer is.
    connect(appearanceMenu_, &QMenu::aboutToHide, appearance_, [button = appearance_] {
        QTimer::singleShot(0, button, [button] {
            if (button->rect().contains(button->mapFromGlobal(QCursor::pos())))
                return;
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->update();
        });
    });
}

QAction* MainWindowToolbar::themeAction(EmailContentTheme theme) const {
    for (QAction* row : themes_->actions())
        if (row->data().toInt() == int(theme))
            return row;
    return nullptr;
}

void MainWindowToolbar::paintEvent(QPaintEvent*) {
    // A main-window toolbar's background in the style is the same column repeated across: a vertical
    // gradient and lines from end to end. Drawn by the style at each width, its translucent lines went
    // pixel by pixel through the raster engine's worker threads, milliseconds a frame while the window
    // is resized; drawn once per height and palette into a strip, it is tiled instead.
    QStyleOptionToolBar option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const QSize strip(bevelStripWidth, height());
    if (bevel_.deviceIndependentSize().toSize() != strip || bevel_.devicePixelRatio() != ratio ||
        bevelPaletteKey_ != palette().cacheKey()) {
        bevel_ = QPixmap(strip * ratio);
        bevel_.setDevicePixelRatio(ratio);
        // What the filled background shows under the style's drawing.
        bevel_.fill(palette().color(backgroundRole()));
        QPainter painter(&bevel_);
        option.rect = QRect(-bevelStripWidth, 0, 3 * bevelStripWidth, height());
        style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
        bevelPaletteKey_ = palette().cacheKey();
    }
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), bevel_);
}

void MainWindowToolbar::rebuild() {
    const ServerButtonLook look =
        serverButtonLook(model_.isServerRunning(), model_.isBusy(), model_.configuration().port);
    server_->setText(look.text);
    SymbolIcon::apply(server_, look.symbolName, look.colour, WindowPalette::disabledSymbol(palette()));
    QPalette tinted = server_->palette();
    tinted.setColor(QPalette::ButtonText, look.colour);
    tinted.setColor(QPalette::Disabled, QPalette::ButtonText, WindowPalette::disabledSymbol(palette()));
    server_->setPalette(tinted);
    server_->setEnabled(look.enabled);
    server_->setToolTip(look.toolTip);
    server_->setAccessibleName(look.accessibleName);
    server_->setAccessibleDescription(look.accessibleDescription);

    const EmailContentTheme theme = model_.contentTheme();
    SymbolIcon::apply(appearance_, themeSymbolName(theme), palette().color(QPalette::WindowText),
                      WindowPalette::disabledSymbol(palette()));
    appearance_->setToolTip(helpText(theme));
    // Qt widgets carry no accessible value of their own; the description speaks the current theme.
    appearance_->setAccessibleDescription(label(theme));
    themeAction(theme)->setChecked(true);
}

} // namespace postlark

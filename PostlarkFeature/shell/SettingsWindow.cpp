// SettingsWindow.cpp - the settings window's tabs, draft loading, commit triggers and commit.
#include "shell/SettingsWindow.hpp"

#include "TamberApps/TamberAppsTab.hpp"
#include "api/APIAccessPolicy.hpp"
#include "platform/Clipboard.hpp"
#include "shell/ListenerRestart.hpp"
#include "shell/SettingsAboutTab.hpp"
#include "shell/SettingsDraft.hpp"
#include "shell/SettingsModel.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/SymbolIcon.hpp"
#include "window/DisabledWhileHidden.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

using Tab = SettingsNavigator::Tab;

constexpr std::array<Tab, 3> tabOrder{Tab::general, Tab::apps, Tab::about};

int indexOf(Tab tab) {
    for (std::size_t index = 0; index < tabOrder.size(); ++index)
        if (tabOrder[index] == tab)
            return static_cast<int>(index);
    return 0;
}

QIcon tabIcon(const QString& symbol, const QPalette& palette) {
    return SymbolIcon::icon(symbol, palette.color(QPalette::WindowText),
                            palette.color(QPalette::Disabled, QPalette::WindowText));
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A clear background: the tab page's colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

SettingsWindow::SettingsWindow(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Postlark Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setMinimumSize(minimumWidth, minimumHeight);
    setMaximumWidth(maximumWidth);
    resize(idealWidth, 640);
    restart_ = new ListenerRestart(services_.model, this);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    generalScroll_ = scrolling(buildGeneralTab(), tabs_);
    tabs_->addTab(generalScroll_, tabIcon(QStringLiteral("gearshape"), palette()), QStringLiteral("General"));
    tabs_->addTab(
        new tamber::TamberAppsTab(services_.appsCatalog, QStringLiteral("postlark"), services_.runOnPool),
        tabIcon(QStringLiteral("square.grid.2x2"), palette()), QStringLiteral("Our Apps"));
    about_ = new SettingsAboutTab;
    tabs_->addTab(scrolling(about_, tabs_), tabIcon(QStringLiteral("info.circle"), palette()),
                  QStringLiteral("About"));
    // The tabs not shown stay in the accessibility tree; nothing on them may be pressed from there.
    // Nor may the tab bar's scroll buttons, hidden as the three tabs always fit.
    for (int tab = 0; tab < tabs_->count(); ++tab)
        DisabledWhileHidden::apply(tabs_->widget(tab));
    tabs_->setUsesScrollButtons(false);
    for (QToolButton* scroll : tabs_->tabBar()->findChildren<QToolButton*>())
        DisabledWhileHidden::apply(scroll);

    tabs_->setCurrentIndex(indexOf(services_.navigator.selection()));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(tabOrder.size()))
            services_.navigator.setSelection(tabOrder[static_cast<std::size_t>(index)]);
    });
    connect(&services_.navigator, &SettingsNavigator::selectionChanged, this,
            [this] { tabs_->setCurrentIndex(indexOf(services_.navigator.selection())); });

    // Escape and the desktop's Close keys (Ctrl+W) close it, as a settings window closes on Linux
    // desktops; closing commits nothing, as with the window manager's close.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &SettingsWindow::onFocusChanged);
    connect(&services_.model, &SettingsModel::preferencesChanged, this, &SettingsWindow::refreshPreferences);
    refreshPreferences();
    loadDraftIntoWidgets();
}

SettingsWindow::~SettingsWindow() {
    // Deleting the children moves the focus, and this part of the object is gone by then.
    disconnect(focusConnection_);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The whole draft first, then the widgets with their handlers quiet: a field filled while its
    // handler runs would commit a half-loaded draft.
    draft_ = services_.model.configuration();
    clearFieldErrors();
    loadDraftIntoWidgets();
    refreshPreferences();
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshPreferences();
}

void SettingsWindow::setCanCheckForUpdates(bool canCheck) {
    about_->setCanCheckForUpdates(canCheck);
}

void SettingsWindow::setCheckForUpdatesAction(std::function<void()> action) {
    about_->setCheckForUpdatesAction(std::move(action));
}

// Commit triggers.

bool SettingsWindow::isCommitField(const QWidget* widget) const {
    return widget && std::find(fields_.begin(), fields_.end(), widget) != fields_.end();
}

void SettingsWindow::onFocusChanged(QWidget* old, QWidget* now) {
    if (!isCommitField(old))
        return;
    // Focus moving out of the window (another application, the window closing or hiding) commits
    // nothing; moving to another widget here, or to none while the window stays active, does.
    if (now ? now->window() != this : !(isVisible() && isActiveWindow()))
        return;
    commitDraft();
}

void SettingsWindow::takePortText(Field which) {
    QLineEdit* edit = field(which);
    std::int64_t& port = which == Field::port ? draft_.port : draft_.apiPort;
    const QString current = QString::number(port);
    if (edit->text() == current)
        return;
    if (auto parsed = SettingsDraft::parsePort(edit->text().toStdString())) {
        port = *parsed;
        return;
    }
    edit->setText(current);
    setFieldError(which, QStringLiteral("Not saved: enter a port from 1 to 65535."));
}

void SettingsWindow::commitDraft() {
    takePortText(Field::port);
    takePortText(Field::apiPort);
    // Surrounding blanks, or brackets around an IPv6 address, would pass the checks and then fail to
    // bind.
    for (auto [which, address] : {std::pair{Field::bindAddress, &draft_.bindAddress},
                                  std::pair{Field::apiBindAddress, &draft_.apiBindAddress}}) {
        const std::string bindable = which == Field::apiBindAddress
                                         ? SettingsDraft::listenerAddress(*address)
                                         : std::string(SettingsDraft::trimmedBlanks(*address));
        if (bindable != *address) {
            *address = bindable;
            field(which)->setText(qStringFromUTF8(bindable));
        }
    }
    // Written back before any check, so a token made here stays in the draft even when the commit
    // stops.
    draft_ = APIAccessPolicy::ensuringToken(draft_);
    refreshAPIDerived();

    if (auto refusal = SettingsDraft::refusal(draft_)) {
        switch (*refusal) {
        case SettingsDraft::Refusal::port:
            setFieldError(Field::port, QStringLiteral("Not saved: enter a port from 1 to 65535."));
            break;
        case SettingsDraft::Refusal::apiPort:
            setFieldError(Field::apiPort, QStringLiteral("Not saved: enter a port from 1 to 65535."));
            break;
        case SettingsDraft::Refusal::apiBindAddress:
            setFieldError(Field::apiBindAddress,
                          QStringLiteral("Not saved: enter an address for the API to bind to."));
            break;
        case SettingsDraft::Refusal::apiBindAddressForm:
            setFieldError(Field::apiBindAddress,
                          QStringLiteral("Not saved: enter an IP address or a host name (letters, digits, "
                                         "hyphens and dots) for the API to bind to."));
            break;
        }
        return;
    }
    if (draft_ == services_.model.configuration())
        return;
    clearFieldErrors();
    services_.model.setConfiguration(draft_);
    restart_->request();
}

void SettingsWindow::onTokenGenerate() {
    draft_.apiToken = generateAPIToken();
    refreshAPIDerived();
    commitDraft();
}

void SettingsWindow::onTokenClear() {
    draft_.apiToken.reset();
    refreshAPIDerived();
    commitDraft();
}

void SettingsWindow::resetToDefaults() {
    draft_ = ServerConfiguration();
    loadDraftIntoWidgets();
    services_.model.setPlaySoundOnNewMail(true);
    services_.model.setDecodeQuotedPrintableInRaw(false);
    services_.model.setLinkOpenBehavior(LinkOpenBehavior::defaultBrowser);
    commitDraft();
}

void SettingsWindow::copyToPasteboard(const std::string& text, bool secret) {
    services_.clipboard.clear();
    if (secret)
        services_.clipboard.setSecretText(text);
    else
        services_.clipboard.setText(text);
}

} // namespace postlark

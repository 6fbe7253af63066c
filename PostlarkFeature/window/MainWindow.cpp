// MainWindow.cpp - the main window: three columns, the toolbar, the server error alert and the install
// reminder.
#include "window/MainWindow.hpp"

#include "window/MessageListColumn.hpp"

#include "inbox/FocusedMessageLoader.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/UserDefaults.hpp"
#include "window/BackingStoreReserve.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/DetailColumn.hpp"
#include "window/InstallLocationReminder.hpp"
#include "window/MailboxSidebar.hpp"
#include "window/MainWindowToolbar.hpp"
#include "window/MessageDetailStandIn.hpp"
#include "window/MessageListColumn.hpp"
#include "window/OnboardingCard.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/WindowPalette.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>

#include <utility>

namespace postlark {

namespace {

// Used both as the window title and as its accessible name; showEvent writes the title again on
// every show.
const QString windowTitleText = QStringLiteral("Postlark");

// Pixel bounds for one column: minimum and maximum are set on the column widget, while ideal only
// feeds the splitter's starting sizes.
struct ColumnWidths {
    int minimum;
    int ideal;
    int maximum;
};
// The sidebar ranges from 200 to 320 and starts at 240; the list ranges from 280 to 520 and starts
// at 340.
constexpr ColumnWidths sidebarWidths{200, 240, 320};
constexpr ColumnWidths listWidths{280, 340, 520};

} // namespace

// alertRebuild_ is created in the initializer list, so it exists before the watch and schedule
// calls at the end of the body; it runs rebuildServerErrorAlert.
MainWindow::MainWindow(InboxViewModel& model, Services services, QWidget* parent)
    : QMainWindow(parent), model_(model), services_(std::move(services)),
      alertRebuild_(new RebuildScheduler(this, [this] { rebuildServerErrorAlert(); })) {
    setObjectName(QStringLiteral("mainWindow"));
    DarkWindowAppearance::applyTo(this);
    // The palette is set on the window before any child is made, so children that set no palette
    // of their own inherit the gray11 window colour.
    QPalette own = palette();
    own.setColor(QPalette::Window, WindowPalette::gray11());
    setPalette(own);
    setWindowTitle(windowTitleText);
    setAccessibleName(windowTitleText);
    // The minimum size is also the starting size, so the window opens at 960 by 620.
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    resize(minimumWindowWidth, minimumWindowHeight);
    new BackingStoreReserve(this);
    // The main window's own context menu only offers to hide the toolbar.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The toolbar gets the same openSettings function that the alert's "Open Settings" button
    // calls.
    toolbar_ = new MainWindowToolbar(model_, services_.openSettings, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    columns_ = new QSplitter(Qt::Horizontal, this);
    columns_->setObjectName(QStringLiteral("columns"));
    columns_->setHandleWidth(1);
    // The sidebar and the list are clamped to their ranges; the detail column gets no maximum here
    // and takes whatever width the splitter leaves.
    QWidget* sidebar = new MailboxSidebar(model_, this);
    sidebar->setMinimumWidth(sidebarWidths.minimum);
    sidebar->setMaximumWidth(sidebarWidths.maximum);
    QWidget* list = new MessageListColumn(model_, services_.clipboard, this);
    list->setObjectName(QStringLiteral("messageList"));
    list->setAccessibleName(QStringLiteral("Messages"));
    list->setMinimumWidth(listWidths.minimum);
    list->setMaximumWidth(listWidths.maximum);

    // The card starts from selectedSnippet_, which is laravel per the header; its snippetChosen
    // signal comes back to setSelectedSnippet, which stores the choice and pushes it to the card
    // again.
    card_ = new OnboardingCard(model_, services_.clipboard, selectedSnippet_, this);
    connect(card_, &OnboardingCard::snippetChosen, this, &MainWindow::setSelectedSnippet);
    // With no makeDetailPane function, a MessageDetailStandIn is used; either way the pane is made
    // with this window as parent and then handed to the DetailColumn.
    MessageDetailPane* pane =
        services_.makeDetailPane ? services_.makeDetailPane(this) : new MessageDetailStandIn(this);
    detail_ = new DetailColumn(model_, pane, card_, columns_);

    // The order of addWidget fixes indices 0, 1 and 2, which setCollapsible, setStretchFactor,
    // sidebarColumn and listColumn all rely on.
    columns_->addWidget(sidebar);
    columns_->addWidget(list);
    columns_->addWidget(detail_);
    // Only the sidebar can be dragged down to zero width.
    columns_->setCollapsible(0, true);
    columns_->setCollapsible(1, false);
    columns_->setCollapsible(2, false);
    // Extra width goes to the detail column; the other two keep their ideal widths.
    columns_->setStretchFactor(0, 0);
    columns_->setStretchFactor(1, 0);
    columns_->setStretchFactor(2, 1);
    // With the constants, the detail column starts at 960 - 240 - 340 = 380, so the three sizes
    // add up to the minimum window width.
    columns_->setSizes(
        {sidebarWidths.ideal, listWidths.ideal, minimumWindowWidth - sidebarWidths.ideal - listWidths.ideal});
    setCentralWidget(columns_);

    model_.focusedMessageLoader().attach(this);

    // A change in either the flag or the message text reruns rebuildServerErrorAlert.
    alertRebuild_->watch(&model_, &InboxViewModel::showingServerErrorChanged);
    alertRebuild_->watch(&model_, &InboxViewModel::serverErrorMessageChanged);
    // An error raised before the window was built is shown once the loop runs (after the first show).
    alertRebuild_->schedule();
}

MainWindow::~MainWindow() = default;

// Looks the column up by index, which is valid only while the sidebar stays the first widget
// added.
QWidget* MainWindow::sidebarColumn() const {
    return columns_->widget(0);
}

QWidget* MainWindow::listColumn() const {
    return columns_->widget(1);
}

QMessageBox* MainWindow::serverErrorAlert() const {
    return serverErrorAlert_;
}

// Stores the choice and mirrors it into the card; the card's own snippetChosen signal also lands
// here.
void MainWindow::setSelectedSnippet(OnboardingSnippet snippet) {
    selectedSnippet_ = snippet;
    card_->setSelectedSnippet(snippet);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Something else may have renamed the window while it was hidden.
    setWindowTitle(windowTitleText);
    // Restoring a minimised window is a spontaneous show: the window did not come on screen anew.
    if (!event->spontaneous())
        checkInstallLocation();
}

// Three cases. If the flag is false, an open alert is closed. If the flag is true and no alert
// exists, one is opened. If an alert is already up, only its text is replaced, so a new error
// never stacks a second box.
void MainWindow::rebuildServerErrorAlert() {
    if (!model_.showingServerError()) {
        if (serverErrorAlert_)
            serverErrorAlert_->close();
        return;
    }
    if (!serverErrorAlert_) {
        openServerErrorAlert();
        return;
    }
    PlainText::setMessageBoxText(serverErrorAlert_, QStringLiteral("Server Error"),
                                 QString::fromStdString(model_.serverErrorMessage()));
}

// The finished handler reads the clicked button before anything is torn down. It clears
// serverErrorAlert_ before writing false to the view model, so the rebuild that write triggers
// finds no alert to close.
void MainWindow::openServerErrorAlert() {
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("serverErrorAlert"));
    DarkWindowAppearance::propagateTo(alert);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Server Error"));
    // The message holds system error texts: shown literally, never as markup.
    PlainText::setMessageBoxText(alert, QStringLiteral("Server Error"),
                                 QString::fromStdString(model_.serverErrorMessage()));
    // Clicking this ActionRole button also ends the message box, so it leads to finished just as
    // OK does.
    QPushButton* openSettings = alert->addButton(QStringLiteral("Open Settings"), QMessageBox::ActionRole);
    openSettings->setAccessibleName(QStringLiteral("Open Settings"));
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setAccessibleName(QStringLiteral("OK"));
    // Enter and Escape both land on OK, so settings open only on an explicit click of "Open
    // Settings".
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    connect(alert, &QMessageBox::finished, this, [this, alert, openSettings] {
        const bool settingsAsked = alert->clickedButton() == openSettings;
        serverErrorAlert_ = nullptr;
        alert->deleteLater();
        model_.setShowingServerError(false);
        if (settingsAsked && services_.openSettings)
            services_.openSettings();
    });
    // The pointer is stored before open(), so a rebuild that runs while the box is up updates this
    // box instead of opening another.
    serverErrorAlert_ = alert;
    // Window-modal and asynchronous: a nested event loop here would run inside a view-model signal.
    alert->open();
}

// Returns early in these cases: there is no reminder, a notice is already showing (so repeated
// shows do not stack), the program is installed, or the user suppressed the notice. An unset key
// reads as false, which means the reminder is shown.
void MainWindow::checkInstallLocation() {
    InstallLocationReminder* reminder = services_.installLocation;
    if (!reminder || showingInstallLocationNotice_ || reminder->isInstalled())
        return;
    if (services_.defaults.boolean(suppressInstallLocationNoticeKey).value_or(false))
        return;
    // The flag is cleared only by the second callback passed to showNotice.
    showingInstallLocationNotice_ = true;
    UserDefaults& defaults = services_.defaults;
    // The second callback may run after the window is gone, so it reaches the window through a
    // QPointer. The suppress callback captures the borrowed UserDefaults directly and does not
    // need the window at all.
    QPointer<MainWindow> self(this);
    reminder->showNotice(
        this, [&defaults] { defaults.setBoolean(suppressInstallLocationNoticeKey, true); },
        [self] {
            if (self)
                self->showingInstallLocationNotice_ = false;
        });
}

} // namespace postlark

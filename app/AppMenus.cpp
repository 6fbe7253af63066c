// AppMenus.cpp - the menu bar of every main window: one set of actions, refreshed from the state.
#include "AppMenus.hpp"

#include "UpdaterController.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"
#include "inbox/MessageOperations.hpp"
#include "platform/Workspace.hpp"
#include "shell/UpdateCheckBridge.hpp"
#include "viewer/detail/MessageViewModeTexts.hpp"
#include "widgets/AccessibleMenuItem.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/RebuildScheduler.hpp"

#include "TamberApps/TamberAppsMenu.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

// The editing commands of the Edit menu, each sent to whichever kind of text field has focus.
enum class TextCommand { undo, redo, cut, copy, paste, del, selectAll };

/// The focused widget when it is a text field; null otherwise.
QWidget* focusedTextField() {
    // Only the three Qt text widgets count; any other focused widget, or none, gives null, which
    // disables the editing items.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

// Precondition: `field` is a non-null result of focusedTextField. The last branch assumes that
// anything not a line edit or text edit is a plain text edit.
bool isReadOnly(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return text->isReadOnly();
    return qobject_cast<QPlainTextEdit*>(field)->isReadOnly();
}

/// The command on a multi-line text view (both kinds offer the same slots).
template <class TextView> void runOnTextView(TextView* view, TextCommand command) {
    switch (command) {
    case TextCommand::undo:
        view->undo();
        return;
    case TextCommand::redo:
        view->redo();
        return;
    case TextCommand::cut:
        view->cut();
        return;
    case TextCommand::copy:
        view->copy();
        return;
    case TextCommand::paste:
        view->paste();
        return;
    // Deletes only the selection. With nothing selected the cursor's removeSelectedText does
    // nothing, so the Delete item never removes the character after the caret.
    case TextCommand::del: {
        QTextCursor cursor = view->textCursor();
        cursor.removeSelectedText();
        view->setTextCursor(cursor);
        return;
    }
    case TextCommand::selectAll:
        view->selectAll();
        return;
    }
}

// The single-line counterpart of runOnTextView.
void runOnLineEdit(QLineEdit* line, TextCommand command) {
    switch (command) {
    case TextCommand::undo:
        line->undo();
        return;
    case TextCommand::redo:
        line->redo();
        return;
    case TextCommand::cut:
        line->cut();
        return;
    case TextCommand::copy:
        line->copy();
        return;
    case TextCommand::paste:
        line->paste();
        return;
    case TextCommand::del:
        // del() would also remove the character after the cursor, so the selection check keeps
        // Delete consistent with the multi-line views.
        if (line->hasSelectedText())
            line->del();
        return;
    case TextCommand::selectAll:
        line->selectAll();
        return;
    }
}

// Does nothing when no text field has focus. The focus is looked up when the item fires, not when
// the menu was built.
void runOnFocusedTextField(TextCommand command) {
    QWidget* field = focusedTextField();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        runOnLineEdit(line, command);
    else if (auto* text = qobject_cast<QTextEdit*>(field))
        runOnTextView(text, command);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        runOnTextView(plain, command);
}

/// The items of the Message menu that run a message command on the selection.
constexpr std::pair<AppMenus::Item, MessageCommands::Command> messageItems[] = {
    {AppMenus::Item::deleteMessages, MessageCommands::Command::deleteMessages},
    {AppMenus::Item::restoreFromTrash, MessageCommands::Command::restoreFromTrash},
    {AppMenus::Item::markAsRead, MessageCommands::Command::markAsRead},
    {AppMenus::Item::markAsUnread, MessageCommands::Command::markAsUnread},
};

/// A key written as the modifiers plus one key.
QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

} // namespace

// The order matters. The actions must exist before watchState and refreshNow touch them, and
// refresh_ must exist before the event filter below can call it.
AppMenus::AppMenus(InboxViewModel& model, UpdaterController& updater, tamber::AppsCatalog& catalog,
                   Workspace& workspace, Commands commands, QObject* parent)
    : QObject(parent), model_(model), messageCommands_(model), updater_(updater), catalog_(catalog),
      workspace_(workspace), commands_(std::move(commands)) {
    buildActions();
    watchState();
    refreshNow();
    // Installed on the application, so the filter sees the ShortcutOverride of whichever widget
    // has focus, in any main window.
    qApp->installEventFilter(this);
}

bool AppMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    // Shortcuts are matched right after this event: a change of this loop turn must be in the
    // items' states by then, or a key could reach an item that should be disabled.
    if (refresh_->isPending())
        refresh_->rebuildNow();
    auto* field = qobject_cast<QWidget*>(watched);
    // Only the focused, editable text field keeps keys. Read-only fields, and events for other
    // objects, let shortcuts match as usual.
    if (field != focusedTextField() || !field || isReadOnly(field))
        return false;
    // The line edit lets these reach the window's shortcuts; the field's own editing comes first.
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::DeleteStartOfWord) && !key->matches(QKeySequence::DeleteEndOfWord))
        return false;
    // Accepting ShortcutOverride makes Qt deliver the key to the field as an ordinary key press
    // instead of matching it against shortcuts. Returning true ends the filtering of this event.
    event->accept();
    return true;
}

AppMenus::~AppMenus() = default;

// Each action is owned by this object. WindowShortcut lets its key work in whichever main window
// is active, because each window's menus hold the same action.
QAction* AppMenus::makeAction(Item item, const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    // Stored by the item's enum value. Every Item must be made once here, or action(item) returns
    // null.
    actions_[static_cast<int>(item)] = action;
    return action;
}

void AppMenus::buildActions() {
    connect(makeAction(Item::newWindow, tr("New Window"), keys(Qt::CTRL | Qt::Key_N)), &QAction::triggered,
            this, [this] { commands_.newWindow(); });
    connect(makeAction(Item::closeWindow, tr("Close Window"), keys(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, [this] { commands_.closeWindow(); });
    QAction* quit = makeAction(Item::quit, tr("Quit"), keys(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] { commands_.quit(); });

    // The pairs for connecting the editing items. The actions themselves are made just below.
    const std::pair<Item, TextCommand> textItems[] = {{Item::undo, TextCommand::undo},
                                                      {Item::redo, TextCommand::redo},
                                                      {Item::cut, TextCommand::cut},
                                                      {Item::copy, TextCommand::copy},
                                                      {Item::paste, TextCommand::paste},
                                                      {Item::deleteText, TextCommand::del},
                                                      {Item::selectAll, TextCommand::selectAll}};
    makeAction(Item::undo, tr("Undo"), QKeySequence::Undo);
    makeAction(Item::redo, tr("Redo"), QKeySequence::Redo);
    makeAction(Item::cut, tr("Cut"), QKeySequence::Cut);
    makeAction(Item::copy, tr("Copy"), QKeySequence::Copy);
    makeAction(Item::paste, tr("Paste"), QKeySequence::Paste);
    // No shortcut, so the Delete key stays with the focused widget's own handling.
    makeAction(Item::deleteText, tr("Delete"));
    makeAction(Item::selectAll, tr("Select All"), QKeySequence::SelectAll);
    for (const auto& [item, command] : textItems)
        connect(action(item), &QAction::triggered, this,
                [command = command] { runOnFocusedTextField(command); });
    connect(makeAction(Item::find, tr("Find…"), keys(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            [this] { model_.requestSearchFocus(); });
    QAction* settings = makeAction(Item::settings, tr("Settings…"), keys(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [this] { commands_.openSettings(); });

    makeAction(Item::deleteMessages, tr("Delete"), keys(Qt::CTRL | Qt::Key_Backspace));
    makeAction(Item::restoreFromTrash, tr("Restore from Trash"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    makeAction(Item::markAsRead, tr("Mark as Read"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    makeAction(Item::markAsUnread, tr("Mark as Unread"), keys(Qt::CTRL | Qt::Key_U));
    // Triggering only queues the command. The selection is read when the queued work runs on the
    // next loop turn, not when the key was pressed.
    for (const auto& [item, command] : messageItems)
        connect(action(item), &QAction::triggered, this, [this, command = command] {
            // messageCommands_.selection() is evaluated inside the queued lambda, so it sees the
            // selection as it stands when the work runs.
            queue([this, command] { messageCommands_.run(command, messageCommands_.selection()); });
        });
    connect(makeAction(Item::refresh, tr("Refresh"), keys(Qt::CTRL | Qt::Key_R)), &QAction::triggered, this,
            [this] { queue([this] { model_.reloadFromDisk(); }); });
    connect(makeAction(Item::emptyTrash, tr("Empty Trash"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace)),
            &QAction::triggered, this, [this] { queue([this] { model_.operations().emptyTrash(); }); });

    // The group keeps one view mode checked at a time and owns its toggles.
    viewModes_ = new QActionGroup(this);
    viewModes_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (std::size_t position = 0; position < allMessageViewModes.size(); ++position) {
        const MessageViewMode mode = allMessageViewModes[position];
        auto* toggle = new QAction(title(mode), viewModes_);
        toggle->setCheckable(true);
        // Keys follow the position in allMessageViewModes: position 0 gets Ctrl+1 and position 2
        // gets Ctrl+3.
        toggle->setShortcut(keys(Qt::CTRL | Qt::Key(Qt::Key_1 + static_cast<int>(position))));
        toggle->setShortcutContext(Qt::WindowShortcut);
        // Choosing the current mode again leaves it on: the group never unchecks its checked action.
        connect(toggle, &QAction::triggered, this, [this, mode] { model_.setViewMode(mode); });
        viewModeActions_[position] = toggle;
    }

    connect(makeAction(Item::toggleServer, tr("Start Server"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
            &QAction::triggered, this, [this] { queue([this] { model_.listener().toggleServer(); }); });

    connect(makeAction(Item::help, tr("Postlark Help"), QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] {
                // Builds the site's root page with the fragment "contact". The browser is opened
                // only when that URL is valid, so a bad build-time root makes Help do nothing.
                const QUrl contact =
                    tamber::MakerEndpoints::sitePage(QStringLiteral("/"), QStringLiteral("contact"));
                if (contact.isValid())
                    workspace_.openURL(contact.toString().toStdString());
            });
    connect(makeAction(Item::whatsNew, tr("What's New…")), &QAction::triggered, this,
            [this] { commands_.showWhatsNew(); });
    connect(makeAction(Item::checkForUpdates, tr("Check for Updates…")), &QAction::triggered, this,
            [this] { updater_.checkForUpdates(); });
    QAction* about = makeAction(Item::about, tr("About Postlark"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { commands_.openAbout(); });

    // The object name is the item's first text, such as "Find…". The server item keeps "Start
    // Server" as its name even after refreshNow changes its text.
    for (QAction* each : actions_)
        each->setObjectName(each->text());
}

void AppMenus::watchState() {
    // The scheduler runs refreshNow at most once per loop turn, however many of the signals below
    // fire in that turn.
    refresh_ = new RebuildScheduler(this, [this] { refreshNow(); });
    refresh_->watch(&model_, &InboxViewModel::mailboxesChanged);
    refresh_->watch(&model_, &InboxViewModel::selectedMailboxIDChanged);
    refresh_->watch(&model_, &InboxViewModel::selectedMessageIDChanged);
    refresh_->watch(&model_, &InboxViewModel::selectedMessageIDsChanged);
    refresh_->watch(&model_, &InboxViewModel::filteredMessagesChanged);
    refresh_->watch(&model_, &InboxViewModel::searchTextChanged);
    refresh_->watch(&model_, &InboxViewModel::showUnreadOnlyChanged);
    refresh_->watch(&model_, &InboxViewModel::openedWhileUnreadOnlyChanged);
    refresh_->watch(&model_, &InboxViewModel::activeTagChanged);
    refresh_->watch(&model_, &InboxViewModel::viewModeChanged);
    refresh_->watch(&model_, &InboxViewModel::isServerRunningChanged);
    refresh_->watch(&model_, &InboxViewModel::isBusyChanged);
    refresh_->watch(&updater_, &UpdaterController::canCheckForUpdatesChanged);
    // Focus changes update only the editing items. They call refreshTextEditing directly, without
    // going through the scheduler.
    connect(qApp, &QApplication::focusChanged, this, &AppMenus::refreshTextEditing);
}

void AppMenus::refreshNow() {
    // One enablement for the current selection covers the four message items in messageItems.
    const MessageCommands::Enablement targets = messageCommands_.selectionEnablement();
    for (const auto& [item, command] : messageItems)
        action(item)->setEnabled(targets.isEnabled(command));

    const std::vector<Mailbox>& mailboxes = model_.mailboxes();
    // Takes the first mailbox that reports itself as Trash. Empty Trash is enabled only when such
    // a mailbox exists and holds at least one message.
    const auto trash =
        std::find_if(mailboxes.begin(), mailboxes.end(), [](const Mailbox& box) { return box.isTrash(); });
    action(Item::emptyTrash)->setEnabled(trash != mailboxes.end() && !trash->messages.empty());

    QAction* server = action(Item::toggleServer);
    // The same action switches between starting and stopping, and it is disabled while the model
    // reports itself busy.
    server->setText(model_.isServerRunning() ? tr("Stop Server") : tr("Start Server"));
    server->setEnabled(!model_.isBusy());

    // View modes need a selected message. The check mark still follows the model's mode while the
    // items are disabled.
    const bool hasMessage = model_.selectedMessage() != nullptr;
    for (std::size_t position = 0; position < allMessageViewModes.size(); ++position) {
        viewModeActions_[position]->setEnabled(hasMessage);
        viewModeActions_[position]->setChecked(allMessageViewModes[position] == model_.viewMode());
    }
    QAction* check = action(Item::checkForUpdates);
    check->setEnabled(updater_.canCheckForUpdates());
    // Greyed out, the item says why, to the pointer (the Help menu shows tooltips) and to a screen
    // reader.
    const QString why = check->isEnabled() ? QString() : UpdateCheckBridge::packageUpdatesNote();
    check->setToolTip(why);
    AccessibleMenuItem::describe(check, why);
    // Called last so that a full refresh also covers the editing items.
    refreshTextEditing();
}

void AppMenus::refreshTextEditing() {
    QWidget* field = focusedTextField();
    const bool editable = field && !isReadOnly(field);
    // Changing commands need an editable field. Copy and Select All also work in a read-only
    // field.
    for (Item item : {Item::undo, Item::redo, Item::cut, Item::paste, Item::deleteText})
        action(item)->setEnabled(editable);
    for (Item item : {Item::copy, Item::selectAll})
        action(item)->setEnabled(field != nullptr);
}

// Precondition: `mode` is in allMessageViewModes. Otherwise the position is past the end of the
// array.
QAction* AppMenus::viewModeAction(MessageViewMode mode) const {
    const auto position = std::find(allMessageViewModes.begin(), allMessageViewModes.end(), mode);
    return viewModeActions_[static_cast<std::size_t>(position - allMessageViewModes.begin())];
}

void AppMenus::queue(std::function<void()> work) {
    // A zero-delay single shot runs on the next event loop turn. With this object as its context,
    // the work is dropped if the menus are destroyed first.
    QTimer::singleShot(0, this, std::move(work));
}

QMenu* AppMenus::makeMenu(QWidget* bar, const QString& title) {
    // Parented to the bar, so each window owns and deletes its own menus while the actions stay
    // shared.
    auto* menu = new QMenu(title, bar);
    DarkWindowAppearance::propagateTo(menu);
    return menu;
}

void AppMenus::attachTo(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    bar->setAccessibleName(tr("Menu Bar"));

    QMenu* file = makeMenu(bar, tr("&File"));
    file->addActions({action(Item::newWindow), action(Item::closeWindow)});
    file->addSeparator();
    file->addAction(action(Item::quit));

    QMenu* edit = makeMenu(bar, tr("&Edit"));
    edit->addActions({action(Item::undo), action(Item::redo)});
    edit->addSeparator();
    edit->addActions({action(Item::cut), action(Item::copy), action(Item::paste), action(Item::deleteText),
                      action(Item::selectAll)});
    edit->addSeparator();
    edit->addActions({action(Item::find), action(Item::settings)});

    QMenu* message = makeMenu(bar, tr("&Message"));
    message->addActions({action(Item::deleteMessages), action(Item::restoreFromTrash)});
    message->addSeparator();
    message->addActions({action(Item::markAsRead), action(Item::markAsUnread)});
    message->addSeparator();
    message->addActions({action(Item::refresh), action(Item::emptyTrash)});
    message->addSeparator();
    // When the style draws section titles, the heading is a real section. Otherwise a disabled
    // item shows the title.
    if (message->style()->styleHint(QStyle::SH_Menu_SupportsSections, nullptr, message)) {
        message->addSection(tr("View Mode"));
    } else {
        // The style draws sections as bare separators; the title then stands as a disabled item.
        QAction* heading = message->addAction(tr("View Mode"));
        heading->setEnabled(false);
    }
    // The group's actions come in creation order, which is the order of allMessageViewModes and of
    // the Ctrl+number keys.
    message->addActions(viewModes_->actions());

    QMenu* server = makeMenu(bar, tr("&Server"));
    server->addAction(action(Item::toggleServer));

    QMenu* help = makeMenu(bar, tr("&Help"));
    // Needed so the explanation set on a greyed-out Check for Updates item appears as a tooltip.
    help->setToolTipsVisible(true);
    help->addAction(action(Item::help));
    // Parented to the Help menu, so it is deleted with that window's menus.
    auto* otherApps =
        new tamber::TamberAppsMenu(catalog_, QStringLiteral("postlark"), tr("Other Apps"), help);
    DarkWindowAppearance::propagateTo(otherApps);
    help->addMenu(otherApps);
    help->addSeparator();
    help->addActions({action(Item::whatsNew), action(Item::checkForUpdates)});
    help->addSeparator();
    help->addAction(action(Item::about));

    // Menus are added to the bar in this order.
    for (QMenu* menu : {file, edit, message, server, help}) {
        // Removes the mnemonic marker for screen readers, so "&File" is announced as "File".
        menu->setAccessibleName(menu->title().remove(QLatin1Char('&')));
        bar->addMenu(menu);
    }
}

} // namespace postlark

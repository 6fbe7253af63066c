// MessageRowMenu.cpp - the message list's context menu for one row: Trash, read state, copy, file.
#include "window/MessageRowMenu.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageOperations.hpp"
#include "inbox/SenderAddress.hpp"
#include "model/EmailMessage.hpp"
#include "platform/Clipboard.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/WindowPalette.hpp"

#include <utility>

namespace postlark {

using Command = MessageCommands::Command;

// The initializer list relies on the header's field order: `targets_` is built from `commands_`
// and `clicked_`, so both must be declared before it. The clicked record is moved in, and `shown`
// is only read while `contextTargets` runs.
MessageRowMenu::MessageRowMenu(InboxViewModel& viewModel, Clipboard& clipboard, MessagePtr clicked,
                               const std::vector<MessagePtr>& shown, QWidget* parent)
    : QMenu(parent), viewModel_(viewModel), clipboard_(clipboard), commands_(viewModel),
      clicked_(std::move(clicked)), targets_(commands_.contextTargets(clicked_, shown)) {
    setObjectName(QStringLiteral("messageRowMenu"));
    setAccessibleName(tr("Message Actions"));
    DarkWindowAppearance::propagateTo(this);

    // Each task runs on by itself; the menu may be gone before it ends.
    if (MessageCommands::appliesTo(Command::restoreFromTrash, *clicked_)) {
        // Every handler runs on `targets_` as computed at construction. Connecting with `this` as
        // context ties each connection to the menu's lifetime.
        connect(
            addItem(QStringLiteral("restore"), tr("Restore"), QStringLiteral("arrow.uturn.backward"), false),
            &QAction::triggered, this, [this] { commands_.run(Command::restoreFromTrash, targets_); });
        connect(addItem(QStringLiteral("deletePermanently"), tr("Delete Permanently"),
                        QStringLiteral("trash.slash"), true),
                &QAction::triggered, this, [this] { commands_.run(Command::deleteMessages, targets_); });
    } else {
        // The same `deleteMessages` command as "Delete Permanently", shown as "Move to Trash"
        // because the clicked message is not in the Trash.
        connect(addItem(QStringLiteral("moveToTrash"), tr("Move to Trash"), QStringLiteral("trash"), true),
                &QAction::triggered, this, [this] { commands_.run(Command::deleteMessages, targets_); });
    }
    addSeparator();
    // Both read-state items are added unconditionally, so neither depends on the targets' current
    // read state.
    connect(
        addItem(QStringLiteral("markUnread"), tr("Mark as Unread"), QStringLiteral("envelope.badge"), false),
        &QAction::triggered, this, [this] { commands_.run(Command::markAsUnread, targets_); });
    connect(addItem(QStringLiteral("markRead"), tr("Mark as Read"), QStringLiteral("envelope.open"), false),
            &QAction::triggered, this, [this] { commands_.run(Command::markAsRead, targets_); });
    addSeparator();

    // Computed once, so the copy and file items keep their enabled state for the menu's lifetime.
    // They act on `clicked_` alone, so they are enabled only while that message is the one target.
    const bool single = MessageCommands::isSingleTarget(targets_);
    QAction* copySender = addItem(QStringLiteral("copySenderAddress"), tr("Copy Sender Address"),
                                  QStringLiteral("doc.on.doc"), false);
    connect(copySender, &QAction::triggered, this,
            [this] { copyText(senderAddress(*clicked_).toStdString()); });
    QAction* copySubject =
        addItem(QStringLiteral("copySubject"), tr("Copy Subject"), QStringLiteral("doc.on.doc"), false);
    connect(copySubject, &QAction::triggered, this, [this] { copyText(clicked_->subject); });
    QAction* copySource = addItem(QStringLiteral("copyMessageSource"), tr("Copy Message Source"),
                                  QStringLiteral("doc.plaintext"), false);
    // Copying the message source goes through the view model's operations rather than `copyText`.
    connect(copySource, &QAction::triggered, this,
            [this] { viewModel_.operations().copyMessageSource(clicked_); });
    addSeparator();
    QAction* reveal = addItem(QStringLiteral("showInFileManager"), tr("Show in File Manager"),
                              QStringLiteral("folder"), false);
    connect(reveal, &QAction::triggered, this,
            [this] { viewModel_.operations().showMessageInFileManager(clicked_); });
    QAction* open =
        addItem(QStringLiteral("openInMailApp"), tr("Open in Mail App"), QStringLiteral("envelope"), false);
    connect(open, &QAction::triggered, this,
            [this] { viewModel_.operations().openMessageInDefaultMailApp(clicked_); });
    // The loop is limited to the five single-message items; the group and read-state items stay
    // enabled.
    for (QAction* item : {copySender, copySubject, copySource, reveal, open})
        item->setEnabled(single);
}

// The action is created with empty text, and its label is then set through `PlainText` so a
// message-derived or translated text is shown as given.
QAction* MessageRowMenu::addItem(const QString& objectName, const QString& text, const QString& symbol,
                                 bool destructive) {
    QAction* item = addAction(QString());
    item->setObjectName(objectName);
    PlainText::setActionText(item, text);
    // Destructive items use the system red; all others use the menu palette's window-text colour.
    // A separate colour is passed for the disabled state.
    const QColor ink = destructive ? WindowPalette::systemRed() : palette().color(QPalette::WindowText);
    SymbolIcon::apply(item, symbol, ink, WindowPalette::disabledSymbol(palette()));
    return item;
}

// The clipboard is cleared first, so only the one new text is left on it.
void MessageRowMenu::copyText(const std::string& text) {
    clipboard_.clear();
    clipboard_.setText(text);
}

} // namespace postlark

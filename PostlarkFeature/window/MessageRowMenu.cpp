// MessageRowMenu.cpp - the message list's context menu for one row: Trash, read state, copy, file.
#include "window/MessageRowMenu.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/QStringFromUTF8.hpp"
#include "model/AddressParser.hpp"
#include "model/EmailMessage.hpp"
#include "platform/Clipboard.hpp"
#include "window/DarkWindowAppearance.hpp"
#include "window/MessageRowContent.hpp"
#include "window/PlainText.hpp"
#include "window/SymbolIcon.hpp"
#include "window/WindowPalette.hpp"

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

/// Spaces and tabs (general category Zs and U+0009); line breaks stay.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

/// Whether the first "<" of `value` (at `angle`) stands inside a quoted string or a comment, found
/// in one pass: quotes and parentheses nest as in a header, a backslash escapes the next character.
bool isQuotedOrCommented(const QString& value, qsizetype angle) {
    bool quoted = false;
    int commentDepth = 0;
    for (qsizetype i = 0; i < angle; ++i) {
        const QChar c = value[i];
        if ((quoted || commentDepth > 0) && c == u'\\') {
            ++i;
            continue;
        }
        if (quoted) {
            quoted = c != u'"';
        } else if (c == u'(') {
            ++commentDepth;
        } else if (commentDepth > 0) {
            if (c == u')')
                --commentDepth;
        } else if (c == u'"') {
            quoted = true;
        }
    }
    return quoted || commentDepth > 0;
}

} // namespace

std::vector<MessagePtr> MessageRowMenu::targets(const MessagePtr& clicked,
                                                const std::vector<MessagePtr>& shown,
                                                const std::set<UUID>& selected) {
    if (selected.contains(clicked->id)) {
        std::vector<MessagePtr> chosen;
        for (const MessagePtr& message : shown)
            if (selected.contains(message->id))
                chosen.push_back(message);
        if (!chosen.empty())
            return chosen;
    }
    return {clicked};
}

QString MessageRowMenu::senderAddress(const EmailMessage& message) {
    const QString raw = MessageRowContent::senderText(message);
    const qsizetype open = raw.indexOf(u'<');
    const qsizetype close = raw.indexOf(u'>');
    // A "<" inside a display name such as "Smith <ops>" would otherwise give its text.
    if (open >= 0 && isQuotedOrCommented(raw, open))
        if (std::optional<EmailAddress> parsed = AddressParser::firstAddress(raw.toStdString()))
            return qStringFromUTF8(parsed->address);
    if (open >= 0 && close >= 0 && open < close)
        return raw.mid(open + 1, close - open - 1);
    return trimmedBlanks(raw);
}

MessageRowMenu::MessageRowMenu(InboxViewModel& viewModel, Clipboard& clipboard, MessagePtr clicked,
                               const std::vector<MessagePtr>& shown, QWidget* parent)
    : QMenu(parent), viewModel_(viewModel), clipboard_(clipboard), clicked_(std::move(clicked)),
      targets_(targets(clicked_, shown, viewModel.selectedMessageIDs())) {
    setObjectName(QStringLiteral("messageRowMenu"));
    setAccessibleName(tr("Message Actions"));
    DarkWindowAppearance::propagateTo(this);

    // Each task runs on by itself; the menu may be gone before it ends.
    if (clicked_->isInTrash()) {
        connect(
            addItem(QStringLiteral("restore"), tr("Restore"), QStringLiteral("arrow.uturn.backward"), false),
            &QAction::triggered, this, [this] {
                std::vector<MessagePtr> inTrash;
                std::copy_if(targets_.begin(), targets_.end(), std::back_inserter(inTrash),
                             [](const MessagePtr& message) { return message->isInTrash(); });
                viewModel_.restoreMessages(std::move(inTrash));
            });
        connect(addItem(QStringLiteral("deletePermanently"), tr("Delete Permanently"),
                        QStringLiteral("trash.slash"), true),
                &QAction::triggered, this, [this] { viewModel_.deleteMessages(targets_); });
    } else {
        connect(addItem(QStringLiteral("moveToTrash"), tr("Move to Trash"), QStringLiteral("trash"), true),
                &QAction::triggered, this, [this] { viewModel_.deleteMessages(targets_); });
    }
    addSeparator();
    connect(
        addItem(QStringLiteral("markUnread"), tr("Mark as Unread"), QStringLiteral("envelope.badge"), false),
        &QAction::triggered, this,
        [this] { viewModel_.setReadState(false, targets_, std::string("unread"), std::nullopt); });
    connect(addItem(QStringLiteral("markRead"), tr("Mark as Read"), QStringLiteral("envelope.open"), false),
            &QAction::triggered, this,
            [this] { viewModel_.setReadState(true, targets_, std::string("read"), std::nullopt); });
    addSeparator();

    const bool single = targets_.size() == 1;
    std::vector<QAction*> singleTargetItems;
    QAction* copySender = addItem(QStringLiteral("copySenderAddress"), tr("Copy Sender Address"),
                                  QStringLiteral("doc.on.doc"), false);
    connect(copySender, &QAction::triggered, this,
            [this] { copyText(senderAddress(*clicked_).toStdString()); });
    QAction* copySubject =
        addItem(QStringLiteral("copySubject"), tr("Copy Subject"), QStringLiteral("doc.on.doc"), false);
    connect(copySubject, &QAction::triggered, this, [this] { copyText(clicked_->subject); });
    QAction* copySource = addItem(QStringLiteral("copyMessageSource"), tr("Copy Message Source"),
                                  QStringLiteral("doc.plaintext"), false);
    connect(copySource, &QAction::triggered, this, [this] { viewModel_.copyMessageSource(clicked_); });
    addSeparator();
    QAction* reveal = addItem(QStringLiteral("showInFileManager"), tr("Show in File Manager"),
                              QStringLiteral("folder"), false);
    connect(reveal, &QAction::triggered, this, [this] { viewModel_.showMessageInFileManager(clicked_); });
    QAction* open =
        addItem(QStringLiteral("openInMailApp"), tr("Open in Mail App"), QStringLiteral("envelope"), false);
    connect(open, &QAction::triggered, this, [this] { viewModel_.openMessageInDefaultMailApp(clicked_); });
    for (QAction* item : {copySender, copySubject, copySource, reveal, open})
        item->setEnabled(single);
}

QAction* MessageRowMenu::addItem(const QString& objectName, const QString& text, const QString& symbol,
                                 bool destructive) {
    QAction* item = addAction(QString());
    item->setObjectName(objectName);
    PlainText::setActionText(item, text);
    const QColor ink = destructive ? WindowPalette::systemRed() : palette().color(QPalette::WindowText);
    SymbolIcon::apply(item, symbol, ink, WindowPalette::disabledSymbol(palette()));
    return item;
}

void MessageRowMenu::copyText(const std::string& text) {
    clipboard_.clear();
    clipboard_.setText(text);
}

} // namespace postlark

// MessageRowMenu.hpp - the message list's context menu for one row: Trash, read state, copy, file.
#pragma once

#include "model/UUID.hpp"
#include "window/MessageListModel.hpp"

#include <QMenu>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace postlark {

class Clipboard;
class InboxViewModel;

/// The menu of one row, built when it is asked for, from the clicked message, the messages the list
/// shows and the multi-selection at that moment; opening it never changes the selection. In order:
/// "Restore" and "Delete Permanently" when the clicked message lies in the Trash, else "Move to
/// Trash"; "Mark as Unread" and "Mark as Read"; "Copy Sender Address", "Copy Subject" and "Copy
/// Message Source"; "Show in File Manager" and "Open in Mail App". The group items act on the
/// targets (`targets`), the copy and file items on the clicked message and only while it is the one
/// target. "Restore" passes on only the targets that lie in the Trash, since the store refuses any
/// other and would end the batch there.
///
/// Threading: main thread. Ownership: a QObject child of its parent (deletes itself when it closes
/// if the owner sets `Qt::WA_DeleteOnClose`); holds copies of the records; borrows the view model
/// and the clipboard, which must outlive it. Errors: none; the view model reports failures.
class MessageRowMenu final : public QMenu {
    Q_OBJECT

public:
    MessageRowMenu(InboxViewModel& viewModel, Clipboard& clipboard, MessagePtr clicked,
                   const std::vector<MessagePtr>& shown, QWidget* parent = nullptr);

    /// The shown messages that are selected, in list order, when `clicked` is selected and that
    /// gives any; else `clicked` alone.
    static std::vector<MessagePtr> targets(const MessagePtr& clicked, const std::vector<MessagePtr>& shown,
                                           const std::set<UUID>& selected);
    /// What "Copy Sender Address" copies: from the From header (any letter case) or else the
    /// envelope sender, the text strictly between the first "<" and the first ">" when the "<"
    /// comes first, else the whole value without spaces and tabs at its ends. When that "<" lies
    /// inside a quoted string or a comment, the address a parser finds in the value instead, when
    /// there is one.
    static QString senderAddress(const EmailMessage& message);

    const std::vector<MessagePtr>& targets() const { return targets_; }

private:
    QAction* addItem(const QString& objectName, const QString& text, const QString& symbol, bool destructive);
    void copyText(const std::string& text);

    InboxViewModel& viewModel_;
    Clipboard& clipboard_;
    MessagePtr clicked_;
    std::vector<MessagePtr> targets_;
};

} // namespace postlark

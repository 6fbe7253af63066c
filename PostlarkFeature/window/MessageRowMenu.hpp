// MessageRowMenu.hpp - the message list's context menu for one row: Trash, read state, copy, file.
#pragma once

#include "inbox/MessageCommands.hpp"
#include "window/MessageListModel.hpp"

#include <QMenu>
#include <QString>

#include <string>
#include <vector>

namespace postlark {

class Clipboard;
class InboxViewModel;

/// The menu of one row, built when it is asked for, from the clicked message, the messages the list
/// shows and the multi-selection at that moment; opening it never changes the selection. In order:
/// "Restore" and "Delete Permanently" when the clicked message lies in the Trash, else "Move to
/// Trash"; "Mark as Unread" and "Mark as Read"; "Copy Sender Address", "Copy Subject" and "Copy
/// Message Source"; "Show in File Manager" and "Open in Mail App". The group items run their
/// `MessageCommands` command on the context click's targets (`targets`); both read-state items stay
/// enabled whatever the targets' read state. The copy and file items act on the clicked message and
/// are enabled only while it is the one target.
///
/// Threading: main thread. Ownership: a QObject child of its parent (deletes itself when it closes
/// if the owner sets `Qt::WA_DeleteOnClose`); holds copies of the records; borrows the view model
/// and the clipboard, which must outlive it. Errors: none; the view model reports failures.
class MessageRowMenu final : public QMenu {
    Q_OBJECT

public:
    MessageRowMenu(InboxViewModel& viewModel, Clipboard& clipboard, MessagePtr clicked,
                   const std::vector<MessagePtr>& shown, QWidget* parent = nullptr);

    const std::vector<MessagePtr>& targets() const { return targets_; }

private:
    QAction* addItem(const QString& objectName, const QString& text, const QString& symbol, bool destructive);
    void copyText(const std::string& text);

    InboxViewModel& viewModel_;
    Clipboard& clipboard_;
    MessageCommands commands_;
    MessagePtr clicked_;
    std::vector<MessagePtr> targets_;
};

} // namespace postlark

// MessageCommands.hpp - which message commands apply to which messages, and running them.
#pragma once

#include "model/UUID.hpp"
// moc stops at the standard library's concepts reached through the model, and needs none of it.
#ifndef Q_MOC_RUN
#include "model/EmailMessage.hpp"
#endif

#include <qcoro/qcorotask.h>

#include <array>
#include <cstddef>
#include <vector>

namespace postlark {

class InboxViewModel;

/// The one place that knows which messages a message command acts on and when it is enabled: the
/// menus, the row menu, the header bar, the row buttons and the list's keys take their targets,
/// their enabled states and their actions from here, and only decide how to show them.
///
/// Targets come from the list's selection (`selection`), from a context click (`contextTargets`)
/// or from one row; a command is enabled for a set of targets when it applies to at least one of
/// them (`appliesTo`). Running a command hands the targets to the view model's operation, which
/// writes the status line ("Marked 2 messages as read", "Moved 1 email to Trash", ...).
///
/// Threading: main thread, like the view model. Ownership: holds no state; borrows the view model,
/// which must outlive it (a started command does not need the object any more). Errors: none; the
/// view model reports failures on its status line.
class MessageCommands final {
public:
    enum class Command {
        /// Applies to every message: moves the targets to the Trash, or raises the confirmation for
        /// deleting them for good when one of them lies in the Trash.
        deleteMessages,
        /// Applies to a message in the Trash: puts it back into the mailbox it came from.
        restoreFromTrash,
        /// Applies to an unread message.
        markAsRead,
        /// Applies to a read message.
        markAsUnread,
    };
    static constexpr std::size_t commandCount = static_cast<std::size_t>(Command::markAsUnread) + 1;

    /// Which commands a set of targets enables, built one target at a time.
    class Enablement {
    public:
        bool isEnabled(Command command) const { return enabled_[static_cast<std::size_t>(command)]; }
        /// Whether `target` would enable a command that is not enabled yet.
        bool wouldGrow(const EmailMessage& target) const;
        void add(const EmailMessage& target);
        /// Every command is enabled: no further target changes anything.
        bool isFull() const;
        friend bool operator==(const Enablement&, const Enablement&) = default;

    private:
        std::array<bool, commandCount> enabled_{};
    };

    explicit MessageCommands(InboxViewModel& viewModel) : viewModel_(viewModel) {}

    // Targets.

    /// The targets of the menus, the header bar and the Delete keys: the listed messages in the
    /// multi-selection, in list order; when none is, the focused message when it is listed, or the
    /// first listed message when none is focused; none when the list is empty or the focused message
    /// is not listed (`ListScope::selectedMessages`).
    std::vector<MessagePtr> selection() const;
    /// The targets of a context click on `clicked`, given the messages the list shows in list
    /// order: the shown messages that are in the multi-selection, in list order, when `clicked` is
    /// in it and that gives any; else `clicked` alone. Selected messages the list does not show are
    /// never targets.
    std::vector<MessagePtr> contextTargets(const MessagePtr& clicked,
                                           const std::vector<MessagePtr>& shown) const;
    /// Every message of the selected mailbox, whatever the search and the unread-only filter; none
    /// when no mailbox is selected (a tag view).
    std::vector<MessagePtr> mailboxMessages() const;

    // What is enabled.

    static bool appliesTo(Command command, const EmailMessage& message);
    /// Whether `command` applies to at least one of `targets` (stops at the first that it does).
    static bool isEnabled(Command command, const std::vector<MessagePtr>& targets);
    static Enablement enablement(const std::vector<MessagePtr>& targets);
    /// `enablement(selection())`, without building the selection: with every message of a large
    /// mailbox selected, only a listed message that could enable a command not enabled yet is
    /// looked up among the selected ids.
    Enablement selectionEnablement() const;
    /// The command of a read/unread toggle over `targets`: mark them read when one of them is
    /// unread, else mark them unread.
    static Command readStateToggle(const std::vector<MessagePtr>& targets);
    /// Whether the items that act on one message (copying its sender, subject or source, showing
    /// or opening its file) apply: only while the targets are exactly one message.
    static bool isSingleTarget(const std::vector<MessagePtr>& targets) { return targets.size() == 1; }

    // What it does.

    /// Starts the view model's operation for `command` and returns at once; the task runs on by
    /// itself when the caller drops it. Deleting and marking hand over every target (the view model
    /// changes only the loaded messages whose state differs); "restore" hands over only the targets
    /// that lie in the Trash, since the store refuses any other and would end the batch there. No
    /// target (none left) does nothing.
    QCoro::Task<> run(Command command, std::vector<MessagePtr> targets) const;

private:
    InboxViewModel& viewModel_;
};

} // namespace postlark

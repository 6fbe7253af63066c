// MessageCommands.cpp - which message commands apply to which messages, and running them.
#include "inbox/MessageCommands.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageOperations.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace postlark {

namespace {

// Lists every Command in enum order. Its size is commandCount, which relies on markAsUnread being
// the last enumerator, so a new command must keep that rule and be added here too.
constexpr std::array<MessageCommands::Command, MessageCommands::commandCount> allCommands = {
    MessageCommands::Command::deleteMessages, MessageCommands::Command::restoreFromTrash,
    MessageCommands::Command::markAsRead, MessageCommands::Command::markAsUnread};

} // namespace

// Returns true when `target` would switch on some command that is still off. selectionEnablement
// checks this first so that it can skip the id lookup for messages that add nothing.
bool MessageCommands::Enablement::wouldGrow(const EmailMessage& target) const {
    return std::any_of(allCommands.begin(), allCommands.end(),
                       [&](Command command) { return !isEnabled(command) && appliesTo(command, target); });
}

// Only ever turns flags on. The enabled_ array is indexed by each command's enum value.
void MessageCommands::Enablement::add(const EmailMessage& target) {
    for (Command command : allCommands)
        if (appliesTo(command, target))
            enabled_[static_cast<std::size_t>(command)] = true;
}

bool MessageCommands::Enablement::isFull() const {
    return std::all_of(enabled_.begin(), enabled_.end(), [](bool enabled) { return enabled; });
}

std::vector<MessagePtr> MessageCommands::selection() const {
    return viewModel_.selectedMessages();
}

// With selection {A, C} and shown [A, B, C], clicking C gives [A, C] and clicking B gives [B].
// When the clicked message is selected but no selected message is shown, the clicked message alone
// is the target.
std::vector<MessagePtr> MessageCommands::contextTargets(const MessagePtr& clicked,
                                                        const std::vector<MessagePtr>& shown) const {
    const std::set<UUID>& selected = viewModel_.selectedMessageIDs();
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

// A tag view has no selected mailbox, so the result is an empty vector. Otherwise it is a copy of
// the mailbox's message list.
std::vector<MessagePtr> MessageCommands::mailboxMessages() const {
    const Mailbox* mailbox = viewModel_.selectedMailbox();
    return mailbox ? mailbox->messages : std::vector<MessagePtr>();
}

bool MessageCommands::appliesTo(Command command, const EmailMessage& message) {
    switch (command) {
    case Command::deleteMessages:
        return true;
    case Command::restoreFromTrash:
        return message.isInTrash();
    case Command::markAsRead:
        return !message.isRead;
    case Command::markAsUnread:
        return message.isRead;
    }
    // This line is reached only by a value outside the enum.
    return false;
}

bool MessageCommands::isEnabled(Command command, const std::vector<MessagePtr>& targets) {
    return std::any_of(targets.begin(), targets.end(),
                       [command](const MessagePtr& target) { return appliesTo(command, *target); });
}

// Stops scanning as soon as every command is enabled. An empty target list enables nothing.
MessageCommands::Enablement MessageCommands::enablement(const std::vector<MessagePtr>& targets) {
    Enablement enablement;
    for (const MessagePtr& target : targets) {
        if (enablement.isFull())
            break;
        enablement.add(*target);
    }
    return enablement;
}

// Walks the listed messages in list order and calls wouldGrow before the set lookup. A huge
// selection therefore pays for a lookup only on messages that add something, and the walk ends
// once all commands are enabled. When no selected, listed message enabled delete, the focused
// message alone decides, matching selection()'s fallback.
MessageCommands::Enablement MessageCommands::selectionEnablement() const {
    Enablement enablement;
    const std::set<UUID>& ids = viewModel_.selectedMessageIDs();
    if (!ids.empty()) {
        for (const MessagePtr& message : viewModel_.currentMessages()) {
            if (enablement.isFull())
                break;
            if (enablement.wouldGrow(*message) && ids.contains(message->id))
                enablement.add(*message);
        }
    }
    // Deleting applies to every message, so it is enabled exactly when a listed message is selected.
    if (!enablement.isEnabled(Command::deleteMessages))
        if (MessagePtr focused = viewModel_.selectedMessage())
            enablement.add(*focused);
    return enablement;
}

// One unread message among the targets gives markAsRead. All read, or no targets at all, gives
// markAsUnread.
MessageCommands::Command MessageCommands::readStateToggle(const std::vector<MessagePtr>& targets) {
    return isEnabled(Command::markAsRead, targets) ? Command::markAsRead : Command::markAsUnread;
}

// For restore, targets outside the Trash are dropped first. When nothing remains, no operation
// starts.
QCoro::Task<> MessageCommands::run(Command command, std::vector<MessagePtr> targets) const {
    // Nothing of this object is touched after the first suspension: the caller may be gone by then.
    if (command == Command::restoreFromTrash)
        std::erase_if(
            targets, [](const MessagePtr& target) { return !appliesTo(Command::restoreFromTrash, *target); });
    if (targets.empty())
        co_return;
    switch (command) {
    case Command::deleteMessages:
        co_await viewModel_.operations().deleteMessages(std::move(targets));
        co_return;
    case Command::restoreFromTrash:
        co_await viewModel_.operations().restoreMessages(std::move(targets));
        co_return;
    case Command::markAsRead:
        co_await viewModel_.markAsRead(std::move(targets));
        co_return;
    case Command::markAsUnread:
        co_await viewModel_.markAsUnread(std::move(targets));
        co_return;
    }
}

} // namespace postlark

// MessageCommandsTest.cpp - the message commands' targets and enabled states, and what running them says.
#include "ActionsFixture.hpp"

#include "inbox/MessageCommands.hpp"

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace postlark::testing {
namespace {

using Command = MessageCommands::Command;

// Every command, in the order enabledIn checks them.
constexpr Command allCommands[] = {Command::deleteMessages, Command::restoreFromTrash, Command::markAsRead,
                                   Command::markAsUnread};

// Short readable names used in expectations and failure messages. The "?" after the switch covers
// values outside the enum.
std::string commandName(Command command) {
    switch (command) {
    case Command::deleteMessages:
        return "delete";
    case Command::restoreFromTrash:
        return "restore";
    case Command::markAsRead:
        return "read";
    case Command::markAsUnread:
        return "unread";
    }
    return "?";
}

// One scenario: the list scope, the selection, the focus and an optional clicked row, followed by
// the expected targets and command states.
struct TargetRow {
    const char* name;
    /// A mailbox name, or "tag:" and a tag.
    std::string scope;
    // Fixture keys of the messages put into the selection set.
    std::vector<std::string> selected;
    // Fixture key of the focused message; none clears the focus.
    std::optional<std::string> focused;
    /// The row of a context click; none: the selection's targets.
    std::optional<std::string> clicked;
    // Expected.
    std::vector<std::string> targets;
    // The commands expected to be enabled for the targets; any command not listed must be
    // disabled.
    std::set<Command> enabled;
    /// The read/unread toggle: mark unread unless a target is unread.
    Command toggle = Command::markAsUnread;
};
// Prints a row by its name in test output.
void PrintTo(const TargetRow& row, std::ostream* out) {
    *out << row.name;
}

/// In "inbox" the unread "a" (tagged), the read "b" and the unread "c", newest first; in the Trash
/// the read "t" (tagged) and the unread "u"; "empty" holds nothing.
class MessageCommandTargets : public InboxFixture, public ::testing::WithParamInterface<TargetRow> {
protected:
    // Builds the three mailboxes described above and records each message under its key.
    void SetUp() override {
        makeModel();
        // The key is also used as the message's subject, which is how keys() maps targets back.
        // The at value orders messages, so a larger one is listed earlier.
        const auto add = [&](Mailbox& mailbox, const std::string& key, double at, bool isRead, bool tagged) {
            MessagePtr message = record(mailbox.name, key, at, isRead,
                                        tagged ? std::vector<std::string>{"t"} : std::vector<std::string>{});
            byKey[key] = message;
            mailbox.messages.push_back(message);
        };
        Mailbox inbox{"inbox", {}};
        add(inbox, "a", 3000, false, true);
        add(inbox, "b", 2000, true, false);
        add(inbox, "c", 1000, false, false);
        Mailbox trash{".Trash", {}};
        add(trash, "t", 2500, true, true);
        add(trash, "u", 500, false, false);
        // The list order is inbox, then "empty", then the Trash.
        model->setMailboxes({inbox, Mailbox{"empty", {}}, trash});
    }

    // Turns targets back into fixture keys by reading each subject.
    std::vector<std::string> keys(const std::vector<MessagePtr>& messages) {
        std::vector<std::string> found;
        for (const MessagePtr& message : messages)
            found.push_back(message->subject);
        return found;
    }
    // Asks the enablement about each command in turn and collects those reported as enabled.
    static std::set<Command> enabledIn(const MessageCommands::Enablement& enablement) {
        std::set<Command> enabled;
        for (Command command : allCommands)
            if (enablement.isEnabled(command))
                enabled.insert(command);
        return enabled;
    }
    // Uses names rather than enum values so that a mismatch prints readable words.
    static std::vector<std::string> names(const std::set<Command>& commands) {
        std::vector<std::string> named;
        for (Command command : commands)
            named.push_back(commandName(command));
        return named;
    }

    // Fixture key to record, filled in by SetUp.
    std::map<std::string, MessagePtr> byKey;
};

TEST_P(MessageCommandTargets, FollowTheSelectionOrTheClick) {
    const TargetRow& row = GetParam();
    // A scope of "tag:t" is split after its four-character prefix. The tag is counted before it is
    // selected, because selectTag resolves names against the counts.
    if (row.scope.starts_with("tag:")) {
        model->setTagCounts({{row.scope.substr(4), 2}});
        model->selectTag(row.scope.substr(4));
    } else {
        model->setSelectedMailboxID(row.scope);
    }
    std::set<UUID> selected;
    for (const std::string& key : row.selected)
        selected.insert(byKey.at(key)->id);
    model->setSelectedMessageIDs(selected);
    // An absent focus is set explicitly, so each row starts from a known focus.
    model->setSelectedMessageID(row.focused ? std::optional<UUID>(byKey.at(*row.focused)->id) : std::nullopt);

    const MessageCommands commands(*model);
    // A click takes its targets from the click and the listed messages; without a click, the
    // targets come from the selection.
    const std::vector<MessagePtr> targets =
        row.clicked ? commands.contextTargets(byKey.at(*row.clicked), model->currentMessages())
                    : commands.selection();
    EXPECT_EQ(keys(targets), row.targets);
    const MessageCommands::Enablement enablement = MessageCommands::enablement(targets);
    EXPECT_EQ(names(enabledIn(enablement)), names(row.enabled));
    for (Command command : allCommands)
        EXPECT_EQ(MessageCommands::isEnabled(command, targets), row.enabled.contains(command))
            << commandName(command);
    // Compared by name so that a failure shows the two commands readably.
    EXPECT_EQ(commandName(MessageCommands::readStateToggle(targets)), commandName(row.toggle));
    EXPECT_EQ(MessageCommands::isSingleTarget(targets), row.targets.size() == 1);
    // selectionEnablement must agree with the enablement built from the targets. It is checked
    // only when no row was clicked.
    if (!row.clicked) {
        EXPECT_EQ(names(enabledIn(commands.selectionEnablement())), names(row.enabled))
            << "the menus' scan without the list";
    }
    // Finding the targets changes no selection.
    EXPECT_EQ(model->selectedMessageIDs(), selected);
}

// Among the rows, NothingListed and FocusedMessageNotListed expect no targets and nothing enabled.
// With nothing selected, the first listed message becomes the target. Selected messages that are
// not listed are dropped. A click inside the selection targets the whole selection, while a click
// outside it targets only the clicked row.
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageCommandTargets,
    ::testing::Values(
        TargetRow{.name = "NothingListed", .scope = "empty"},
        TargetRow{.name = "NoSelectionTakesTheFirstListed",
                  .scope = "inbox",
                  .targets = {"a"},
                  .enabled = {Command::deleteMessages, Command::markAsRead},
                  .toggle = Command::markAsRead},
        TargetRow{.name = "FocusedMessageNotListed", .scope = "inbox", .focused = "t"},
        TargetRow{.name = "UnreadInAMailbox",
                  .scope = "inbox",
                  .selected = {"c", "a"},
                  .focused = "a",
                  .targets = {"a", "c"},
                  .enabled = {Command::deleteMessages, Command::markAsRead},
                  .toggle = Command::markAsRead},
        TargetRow{.name = "ReadInAMailbox",
                  .scope = "inbox",
                  .selected = {"b"},
                  .focused = "b",
                  .targets = {"b"},
                  .enabled = {Command::deleteMessages, Command::markAsUnread}},
        TargetRow{.name = "ReadAndUnread",
                  .scope = "inbox",
                  .selected = {"a", "b"},
                  .targets = {"a", "b"},
                  .enabled = {Command::deleteMessages, Command::markAsRead, Command::markAsUnread},
                  .toggle = Command::markAsRead},
        TargetRow{.name = "SelectedButNotListed",
                  .scope = "inbox",
                  .selected = {"b", "t"},
                  .targets = {"b"},
                  .enabled = {Command::deleteMessages, Command::markAsUnread}},
        TargetRow{.name = "InTheTrash",
                  .scope = ".Trash",
                  .selected = {"t"},
                  .focused = "t",
                  .targets = {"t"},
                  .enabled = {Command::deleteMessages, Command::restoreFromTrash, Command::markAsUnread}},
        TargetRow{.name = "TrashAndMailboxMixed",
                  .scope = "tag:t",
                  .selected = {"a", "t"},
                  .targets = {"a", "t"},
                  .enabled = {Command::deleteMessages, Command::restoreFromTrash, Command::markAsRead,
                              Command::markAsUnread},
                  .toggle = Command::markAsRead},
        TargetRow{.name = "ClickInsideTheSelection",
                  .scope = "inbox",
                  .selected = {"a", "c"},
                  .focused = "a",
                  .clicked = "c",
                  .targets = {"a", "c"},
                  .enabled = {Command::deleteMessages, Command::markAsRead},
                  .toggle = Command::markAsRead},
        TargetRow{.name = "ClickOutsideTheSelection",
                  .scope = "inbox",
                  .selected = {"a", "c"},
                  .focused = "a",
                  .clicked = "b",
                  .targets = {"b"},
                  .enabled = {Command::deleteMessages, Command::markAsUnread}},
        TargetRow{.name = "ClickInsideASelectionHiddenButForIt",
                  .scope = "inbox",
                  .selected = {"b", "t"},
                  .clicked = "b",
                  .targets = {"b"},
                  .enabled = {Command::deleteMessages, Command::markAsUnread}},
        TargetRow{.name = "ClickWithNothingSelected",
                  .scope = ".Trash",
                  .clicked = "u",
                  .targets = {"u"},
                  .enabled = {Command::deleteMessages, Command::restoreFromTrash, Command::markAsRead},
                  .toggle = Command::markAsRead}),
    [](const ::testing::TestParamInfo<TargetRow>& info) { return std::string(info.param.name); });

/// Running a command on a real store: the view model's operation and its status line.
class MessageCommandsRun : public ActionsFixture {};

// Runs each command through the view model on a real store and compares the status line it leaves.
TEST_F(MessageCommandsRun, EachCommandSaysWhatItDid) {
    struct Row {
        std::string name;
        Command command;
        std::vector<std::string> targets;
        std::string status;
    };
    const std::vector<Row> rows = {
        {"read: both unread ones change",
         Command::markAsRead,
         {"read", "unread", "trashed"},
         "Marked 2 messages as read"},
        {"unread: only the read one changes",
         Command::markAsUnread,
         {"read", "unread"},
         "Marked 1 message as unread"},
        {"restore: only the one in the Trash",
         Command::restoreFromTrash,
         {"read", "trashed"},
         "Restored email to 'inbox'"},
        {"restore: none in the Trash", Command::restoreFromTrash, {"read", "unread"}, "<none>"},
        {"delete", Command::deleteMessages, {"unread"}, "Moved 1 email to Trash"},
        {"no targets", Command::markAsRead, {}, "<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Messages of their own for every row; the earlier rows' stay in the store unseen.
        std::map<std::string, MessagePtr> byKey;
        // Each row stores fresh messages and reloads, so changes made by earlier rows do not
        // affect its counts.
        for (const char* key : {"read", "unread", "trashed"})
            byKey[key] = storeMessage("inbox", key, "Mon, 1 Jan 2024 10:00:00 +0000");
        storage().setReadState(byKey["read"]->id, true);
        storage().moveToTrash(*stored(byKey["trashed"]));
        load("inbox");
        std::vector<MessagePtr> targets;
        for (const std::string& key : row.targets) {
            // Each target is the record the model has loaded, found by id, not the record
            // storeMessage returned.
            const std::optional<InboxViewModel::MessageLocation> at = model->locateMessage(byKey[key]->id);
            ASSERT_TRUE(at.has_value()) << key;
            targets.push_back(model->mailboxes()[at->mailbox].messages[at->message]);
        }
        // The status is cleared so that a command setting none leaves it empty rather than showing
        // the previous row's text.
        model->setStatusMessage(std::nullopt);

        await(MessageCommands(*model).run(row.command, targets));
        EXPECT_EQ(status(), row.status);
    }
}

} // namespace
} // namespace postlark::testing

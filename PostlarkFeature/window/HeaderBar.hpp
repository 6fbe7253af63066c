// HeaderBar.hpp - the bar above the message list: what is listed, how many match, bulk actions.
#pragma once

#include "inbox/MessageCommands.hpp"
#include "window/MessageListModel.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace postlark {

class ElidedLabel;
class InboxViewModel;
class RebuildScheduler;
class SymbolLabel;

/// On `paletteGray19` with a `paletteGray28` line along its bottom: on the left the list title
/// (`listTitle`, one line, cut at the tail with "…"), framed by "tag.fill" and a clear-tag chip
/// right after it while a tag filter is active, and below it the count line of a search
/// ("<matches> of <listed> messages") or of a tag ("<listed> tagged message(s) across all
/// inboxes"), also cut with "…"; on the right "Empty Trash" (only in the Trash, orange even when
/// disabled), the unread-only filter toggle (checkable: its checked state is the selected trait),
/// mark the selected messages read or unread, delete them, and mark every message of the selected
/// mailbox read. A disabled icon button draws its symbol in the secondary colour at 0.6. A hidden
/// button is disabled as well, so assistive technology can neither press it nor report it enabled;
/// the filter toggle follows its checked state, however it is set.
///
/// The title keeps at least its first word: where the bar is too narrow for that beside "Empty
/// Trash" with its text, the button shows its symbol alone (its tooltip and accessible name stay).
///
/// The bar is rebuilt once per event-loop turn after any property it reads changed. The read/unread
/// button's targets (the selection's) and its command (`MessageCommands::readStateToggle`) are taken
/// at the rebuild; the delete button takes its targets afresh through `deleteSelected`; "Mark all
/// messages as read" takes the selected mailbox's messages when it is clicked.
///
/// Threading: main thread. Ownership: a QObject child of its parent; borrows the view model, which
/// must outlive it. Errors: none; the actions report through the view model.
class HeaderBar final : public QWidget {
    Q_OBJECT

public:
    /// `emptyTrash` raises the list's "Empty Trash?" confirmation; `deleteSelected` is the list's
    /// delete command.
    HeaderBar(InboxViewModel& viewModel, std::function<void()> emptyTrash,
              std::function<void()> deleteSelected, QWidget* parent = nullptr);

    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 10;

    /// Rebuilds now (a queued rebuild is dropped).
    void rebuildNow();
    bool rebuildPending() const;

    ElidedLabel* title() const { return title_; }
    ElidedLabel* countLine() const { return countLine_; }
    SymbolLabel* tagSymbol() const { return tagSymbol_; }
    QToolButton* clearTagButton() const { return clearTag_; }
    QToolButton* emptyTrashButton() const { return emptyTrash_; }
    QToolButton* filterButton() const { return filter_; }
    QToolButton* readStateButton() const { return readState_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* markAllReadButton() const { return markAllRead_; }

    /// The width the title's first word takes ("Trash" of "Trash", "Order…" of "Order mail"): the
    /// least the title keeps.
    static int firstWordWidth(const QString& title, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* addIconButton(const QString& objectName, int symbolSize, int horizontalMargin);
    void rebuild();
    /// Shows "Empty Trash" with its text only where the title keeps its first word beside it.
    void fitEmptyTrashLabel();

    InboxViewModel& viewModel_;
    MessageCommands commands_;
    std::function<void()> emptyTrashRequested_;
    std::function<void()> deleteSelected_;
    RebuildScheduler* rebuild_ = nullptr;

    SymbolLabel* tagSymbol_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QToolButton* clearTag_ = nullptr;
    ElidedLabel* countLine_ = nullptr;
    QToolButton* emptyTrash_ = nullptr;
    QToolButton* filter_ = nullptr;
    QToolButton* readState_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* markAllRead_ = nullptr;
    /// "Empty Trash" with its text, as last measured.
    int emptyTrashTextWidth_ = 0;

    /// What the read/unread button acts on and does, as of the last rebuild.
    std::vector<MessagePtr> readTargets_;
    MessageCommands::Command readCommand_ = MessageCommands::Command::markAsRead;
};

} // namespace postlark

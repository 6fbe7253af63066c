// MessageListSelectionSync.hpp - keeps the list selection, the multi-selection and the focus in step.
#pragma once

#include "model/UUID.hpp"

#include <QItemSelection>
#include <QObject>

#include <optional>
#include <set>

namespace postlark {

class InboxViewModel;
class MessageListModel;
class MessageListView;

/// Binds the list's selection to `InboxViewModel::selectedMessageIDs` in both directions and keeps
/// the focused message (`selectedMessageID`) consistent with it:
///
/// - a selection made in the list is written to the view model as a set of ids;
/// - a set written to the view model is shown in the list as one selection of merged row ranges;
///   one id focuses that message, none clears the focus, several leave it;
/// - a newly focused message becomes the whole selection unless it is already part of it, and its
///   row is scrolled into view (the smallest scroll) when it is listed;
/// - when the list comes on screen, the selection is made to agree with the focused message;
/// - once the list shows a newly chosen mailbox with nothing focused, its first message (the one the
///   detail column opens) is focused, so the open message is always the selected row.
///
/// Every write compares with the current value first, so a change settles after at most one answer.
/// A model reset clears the list's selection silently, and a layout change drops the rows that
/// left; neither is written back: the view model's set is shown again after the change.
///
/// Threading: main thread. Ownership: a QObject child of `parent`; borrows the view model, the view
/// and the model, which must outlive it. Errors: none.
class MessageListSelectionSync : public QObject {
    Q_OBJECT

public:
    MessageListSelectionSync(InboxViewModel& viewModel, MessageListView& view, MessageListModel& model,
                             QObject* parent = nullptr);

    /// Makes the multi-selection agree with the focused message `focused`.
    void syncSelection(const std::optional<UUID>& focused);
    /// The rows of the listed messages among `ids`, as ranges of neighbouring rows.
    static QItemSelection selectionOf(const std::set<UUID>& ids, const MessageListModel& model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectedIDsDidChange();
    void focusedMessageDidChange();
    void listSelectionDidChange();
    void snapshotTaken();
    /// Shows the view model's set in the list without writing it back.
    void showSelectionInList();
    void scrollToFocused(const UUID& id);
    /// The row of the listed message `id`.
    std::optional<int> rowOf(const UUID& id) const;

    InboxViewModel& viewModel_;
    MessageListView& view_;
    MessageListModel& model_;
    /// Set while the sync itself changes the list's selection or writes the list's selection.
    bool showing_ = false;
    bool writingFromList_ = false;
    /// The rows changed under the list's selection (reset, insertion or layout change) since the last
    /// snapshot.
    bool rowsMoved_ = false;
    /// Another mailbox was chosen since the last snapshot.
    bool mailboxChosen_ = false;
    /// A focused message not listed yet: scrolled to once the waiting snapshot lists it.
    std::optional<UUID> pendingScroll_;
};

} // namespace postlark

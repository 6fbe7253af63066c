// MessageListSelectionSync.cpp - keeps the list selection, the multi-selection and the focus in step.
#include "window/MessageListSelectionSync.hpp"

#include "inbox/InboxViewModel.hpp"
#include "model/EmailMessage.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListView.hpp"

#include <QEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace postlark {

MessageListSelectionSync::MessageListSelectionSync(InboxViewModel& viewModel, MessageListView& view,
                                                   MessageListModel& model, QObject* parent)
    : QObject(parent), viewModel_(viewModel), view_(view), model_(model) {
    Q_ASSERT_X(view.model() == &model && view.selectionModel(), "MessageListSelectionSync",
               "the view must show the model before the sync is made");
    connect(&viewModel_, &InboxViewModel::selectedMessageIDsChanged, this,
            &MessageListSelectionSync::selectedIDsDidChange);
    connect(&viewModel_, &InboxViewModel::selectedMessageIDChanged, this,
            &MessageListSelectionSync::focusedMessageDidChange);
    connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MessageListSelectionSync::listSelectionDidChange);
    connect(&model_, &MessageListModel::snapshotTaken, this, &MessageListSelectionSync::snapshotTaken);
    connect(&viewModel_, &InboxViewModel::selectedMailboxIDChanged, this, [this] { mailboxChosen_ = true; });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { rowsMoved_ = true; });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { rowsMoved_ = true; });
    // A layout change keeps the selection of the rows still listed, silently; a listed message of
    // the view model's set may have come back.
    connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] { rowsMoved_ = true; });
    view_.installEventFilter(this);
    showSelectionInList();
}

void MessageListSelectionSync::syncSelection(const std::optional<UUID>& focused) {
    const std::set<UUID>& selected = viewModel_.selectedMessageIDs();
    if (!focused) {
        if (!selected.empty())
            viewModel_.setSelectedMessageIDs({});
        return;
    }
    if (selected.contains(*focused))
        return;
    viewModel_.setSelectedMessageIDs({*focused});
}

QItemSelection MessageListSelectionSync::selectionOf(const std::set<UUID>& ids,
                                                     const MessageListModel& model) {
    const std::vector<int> rows = model.rows(ids);
    QItemSelection selection;
    std::size_t i = 0;
    while (i < rows.size()) {
        const std::size_t first = i;
        while (i + 1 < rows.size() && rows[i + 1] == rows[i] + 1)
            ++i;
        selection.append(QItemSelectionRange(model.index(rows[first]), model.index(rows[i])));
        ++i;
    }
    return selection;
}

bool MessageListSelectionSync::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::Show)
        syncSelection(viewModel_.selectedMessageID());
    return QObject::eventFilter(watched, event);
}

void MessageListSelectionSync::selectedIDsDidChange() {
    // A set the list wrote is what it shows; showing it again would disturb a selection in progress.
    if (!writingFromList_)
        showSelectionInList();
    const std::set<UUID>& selected = viewModel_.selectedMessageIDs();
    const std::optional<UUID>& focused = viewModel_.selectedMessageID();
    if (selected.size() == 1) {
        if (focused != *selected.begin())
            viewModel_.setSelectedMessageID(*selected.begin());
    } else if (selected.empty() && focused) {
        viewModel_.setSelectedMessageID(std::nullopt);
    }
    view_.viewport()->update();
}

void MessageListSelectionSync::focusedMessageDidChange() {
    const std::optional<UUID> focused = viewModel_.selectedMessageID();
    syncSelection(focused);
    if (focused)
        scrollToFocused(*focused);
    view_.viewport()->update();
}

void MessageListSelectionSync::listSelectionDidChange() {
    if (showing_)
        return;
    // Sorted first, the set is built in one pass (select-all makes it as long as the list).
    std::vector<UUID> sorted;
    const std::vector<MessagePtr>& messages = model_.messages();
    for (const QItemSelectionRange& range : view_.selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            sorted.push_back(messages[std::size_t(row)]->id);
    std::sort(sorted.begin(), sorted.end());
    std::set<UUID> ids;
    for (const UUID& id : sorted)
        ids.insert(ids.end(), id);
    if (ids == viewModel_.selectedMessageIDs())
        return;
    writingFromList_ = true;
    viewModel_.setSelectedMessageIDs(std::move(ids));
    writingFromList_ = false;
}

void MessageListSelectionSync::snapshotTaken() {
    // A reset cleared the list's selection without a signal; inserted rows may be selected ones.
    if (std::exchange(rowsMoved_, false))
        showSelectionInList();
    // Choosing a mailbox empties the selection and with it the focus, while the detail column opens
    // the first listed message: focus that one, so the open message is the selected row.
    if (std::exchange(mailboxChosen_, false) && !viewModel_.selectedMessageID() && model_.rowCount() > 0)
        viewModel_.setSelectedMessageID(model_.messages().front()->id);
    const std::optional<UUID> pending = std::exchange(pendingScroll_, std::nullopt);
    if (pending && viewModel_.selectedMessageID() == pending)
        scrollToFocused(*pending);
}

void MessageListSelectionSync::showSelectionInList() {
    const QItemSelection wanted = selectionOf(viewModel_.selectedMessageIDs(), model_);
    showing_ = true;
    view_.selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    showing_ = false;
}

std::optional<int> MessageListSelectionSync::rowOf(const UUID& id) const {
    // Moving through the list focuses the current row or the one selected row: no lookup needed.
    const std::vector<MessagePtr>& messages = model_.messages();
    const auto holds = [&](int row) {
        return row >= 0 && std::size_t(row) < messages.size() && messages[std::size_t(row)]->id == id;
    };
    if (const int current = view_.currentIndex().row(); holds(current))
        return current;
    const QItemSelection& selection = view_.selectionModel()->selection();
    if (selection.size() == 1 && selection.front().height() == 1 && holds(selection.front().top()))
        return selection.front().top();
    return model_.row(id);
}

void MessageListSelectionSync::scrollToFocused(const UUID& id) {
    // The rows may be about to change: scroll once they have.
    if (model_.snapshotPending()) {
        pendingScroll_ = id;
        return;
    }
    const std::optional<int> row = rowOf(id);
    if (!row)
        return;
    const QModelIndex index = model_.index(*row);
    // Arrow keys go on from the focused message. A selection made in the list moves its current
    // row itself (just after the selection, so it may not have moved yet).
    if (!writingFromList_ && view_.currentIndex() != index)
        view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view_.scrollTo(index, QAbstractItemView::EnsureVisible);
}

} // namespace postlark

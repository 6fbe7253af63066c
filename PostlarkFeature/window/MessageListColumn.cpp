// MessageListColumn.cpp - the main window's middle column: search field, header bar, message list, alerts.
#include "window/MessageListColumn.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageOperations.hpp"
#include "model/EmailMessage.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/ColumnSearchField.hpp"
#include "window/ConfirmationAlert.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "window/EmptyState.hpp"
#include "window/HeaderBar.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageListSelectionSync.hpp"
#include "window/MessageListView.hpp"
#include "window/MessageRowDelegate.hpp"
#include "window/MessageRowMenu.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace postlark {

namespace {

// The search row has margins on the left, right and top but none at the bottom, so the header bar
// sits directly under it.
constexpr int searchSideMargin = 10;
constexpr int searchTopMargin = 8;

/// A slot another part fills with one widget.
QWidget* makeSlot(QWidget* parent) {
    // The slot's layout has zero margins and spacing, so the widget put into it fills the slot
    // flush.
    auto* slot = new QWidget(parent);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// Deletes every widget already in the slot along with its layout item, then adds content; a null
// content leaves the slot empty.
void fillSlot(QWidget* slot, QWidget* content) {
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (content)
        layout->addWidget(content);
}

} // namespace

// The list model exists before the view is given it, and the delegate is set before the model. The
// selection sync is built last because it needs the view model, the view and the list model
// together.
MessageListColumn::MessageListColumn(InboxViewModel& viewModel, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), clipboard_(clipboard), commands_(viewModel) {
    setAccessibleName(tr("Message List"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowPalette::gray19());
    setPalette(colours);

    searchField_ = new ColumnSearchField(viewModel_.searchFocusRequestID(), this);
    headerSlot_ = makeSlot(this);
    emptyStateSlot_ = makeSlot(this);
    listModel_ = new MessageListModel(viewModel_, this);
    listView_ = new MessageListView(this);
    // The delegate asks the view model, through isRowSelected, which rows to highlight, so the
    // highlight follows the view model and not the view's own selection.
    delegate_ =
        new MessageRowDelegate([this](const UUID& id) { return isRowSelected(viewModel_, id); }, this);
    listView_->setItemDelegate(delegate_);
    listView_->setModel(listModel_);
    selectionSync_ = new MessageListSelectionSync(viewModel_, *listView_, *listModel_, this);
    connect(delegate_, &MessageRowDelegate::rowButtonClicked, this, &MessageListColumn::runRowButton);
    connect(listView_, &MessageListView::rowMenuRequested, this, &MessageListColumn::openRowMenu);
    deleteAction_ = new QAction(tr("Delete"), listView_);
    deleteAction_->setObjectName(QStringLiteral("deleteSelectedMessages"));
    // Both Delete and Backspace trigger the same deleteSelectedMessages path used by the header
    // bar.
    deleteAction_->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // The menu bar's shortcuts are the application's; these hold only while the list has the focus.
    deleteAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteAction_, &QAction::triggered, this, &MessageListColumn::deleteSelectedMessages);
    listView_->addAction(deleteAction_);

    // The stack holds the list, the empty-state slot and the loading page; updateContent switches
    // between them by widget, not by index.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(listView_);
    stack_->addWidget(emptyStateSlot_);
    loading_ = LoadingIndicator::addPage(stack_, QMargins());
    // addPage returns the indicator itself, so the page to switch to is its parent widget.
    loadingPage_ = loading_->parentWidget();
    // The header slot and the stack's pages get DisabledWhileHidden, the same treatment the
    // toolbar gives its overflow button.
    DisabledWhileHidden::apply(headerSlot_);
    DisabledWhileHidden::applyToPages(stack_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(searchSideMargin, searchTopMargin, searchSideMargin, 0);
    searchRow->addWidget(searchField_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(searchRow);
    column->addWidget(headerSlot_);
    column->addWidget(stack_, 1);

    // The search field: edits go into the view model's text; its state comes back on every update.
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { viewModel_.setSearchText(text.toStdString()); });
    // The prompt depends on the scope, so a change of tag, mailbox or mailbox list refreshes the
    // field as well as a change of text or focus request.
    for (auto signal : {&InboxViewModel::searchTextChanged, &InboxViewModel::searchFocusRequestIDChanged,
                        &InboxViewModel::activeTagChanged, &InboxViewModel::selectedMailboxIDChanged,
                        &InboxViewModel::mailboxesChanged})
        connect(&viewModel_, signal, this, &MessageListColumn::updateSearchField);
    // The initial call brings the field in line with the view model's current state.
    updateSearchField();

    // Row heights are updated before the content page is chosen for the new snapshot.
    connect(listModel_, &MessageListModel::snapshotTaken, this, [this] {
        listView_->updateRowHeight();
        updateContent();
    });
    connect(&viewModel_, &InboxViewModel::showUnreadOnlyChanged, this, &MessageListColumn::updateContent);
    connect(&viewModel_, &InboxViewModel::hasLoadedMailboxesChanged, this, &MessageListColumn::updateContent);
    // The header bar's two callbacks open the empty-trash confirmation and run the same delete
    // used by the keyboard shortcut.
    auto* bar = new HeaderBar(
        viewModel_, [this] { setShowingEmptyTrashConfirmation(true); }, [this] { deleteSelectedMessages(); });
    headerBar_ = bar;
    setHeaderBar(bar);
    // The empty state is made without a parent; fillSlot adds it to the slot's layout, which gives
    // it the slot as parent.
    auto* empty = new EmptyState(viewModel_);
    emptyState_ = empty;
    setEmptyState(empty);
    // This may return at once while a snapshot is pending; snapshotTaken then makes the decision.
    updateContent();

    // Any of the four confirmation fields changing reopens, closes or retexts the delete alert.
    for (auto signal : {&InboxViewModel::showingDeleteConfirmationChanged,
                        &InboxViewModel::deleteConfirmationIsPermanentChanged,
                        &InboxViewModel::deleteConfirmationCountChanged,
                        &InboxViewModel::deleteConfirmationMailboxNameChanged})
        connect(&viewModel_, signal, this, &MessageListColumn::updateDeleteAlert);
}

MessageListColumn::~MessageListColumn() = default;

// A non-empty multi-selection wins over the single selection. For example, with selected IDs {A,
// B} and selectedMessageID C, row C is not highlighted. Only an empty set falls back to
// selectedMessageID.
bool MessageListColumn::isRowSelected(const InboxViewModel& viewModel, const UUID& id) {
    const std::set<UUID>& selected = viewModel.selectedMessageIDs();
    if (!selected.empty())
        return selected.contains(id);
    return viewModel.selectedMessageID() == id;
}

QMessageBox* MessageListColumn::emptyTrashAlert() const {
    return emptyTrashAlert_;
}

QMessageBox* MessageListColumn::deleteAlert() const {
    return deleteAlert_;
}

HeaderBar* MessageListColumn::headerBar() const {
    return headerBar_;
}

EmptyState* MessageListColumn::emptyState() const {
    return emptyState_;
}

MessageRowMenu* MessageListColumn::rowMenu() const {
    return rowMenu_;
}

// Acts on the current selection, unlike runRowButton, which acts on one row.
void MessageListColumn::deleteSelectedMessages() {
    commands_.run(MessageCommands::Command::deleteMessages, commands_.selection()); // runs on by itself
}

void MessageListColumn::runRowButton(const MessagePtr& message, MessageRowDelegate::RowButton button) {
    // The row alone, as the list showed it; the selection is left as it is.
    const std::vector<MessagePtr> row{message};
    switch (button) {
    case MessageRowDelegate::RowButton::readState:
        commands_.run(MessageCommands::readStateToggle(row), row);
        return;
    case MessageRowDelegate::RowButton::trash:
        commands_.run(MessageCommands::Command::deleteMessages, row);
        return;
    }
}

// Gives back the menu that is already visible instead of opening a second one. An index outside
// the shown rows yields null and no menu. The menu gets the clicked message and the whole shown
// list, and deletes itself when it closes.
MessageRowMenu* MessageListColumn::openRowMenu(int row, const QPoint& globalPosition) {
    // The Menu key may arrive twice (as a key and as a menu event); one menu is enough.
    if (rowMenu_ && rowMenu_->isVisible())
        return rowMenu_;
    const std::vector<MessagePtr>& shown = listModel_->messages();
    if (row < 0 || std::size_t(row) >= shown.size())
        return nullptr;
    auto* menu = new MessageRowMenu(viewModel_, clipboard_, shown[std::size_t(row)], shown, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    rowMenu_ = menu;
    menu->popup(globalPosition);
    return menu;
}

void MessageListColumn::setHeaderBar(QWidget* headerBar) {
    fillSlot(headerSlot_, headerBar);
}

void MessageListColumn::setEmptyState(QWidget* emptyState) {
    fillSlot(emptyStateSlot_, emptyState);
}

void MessageListColumn::updateSearchField() {
    searchField_->apply(qStringFromUTF8(viewModel_.searchText()), qStringFromUTF8(viewModel_.scope().searchPrompt()),
                        viewModel_.searchFocusRequestID());
}

void MessageListColumn::updateContent() {
    // The rows follow the view model a turn later: deciding before they do would show "No messages
    // yet" for a frame ahead of a listing that has mail. The snapshot decides again.
    if (listModel_->snapshotPending())
        return;
    // The checks run in order: any rows show the list; otherwise, mailboxes not yet loaded show
    // the loading page; otherwise, with the unread-only filter on, the header stays visible above
    // the empty state; otherwise only the empty state shows.
    if (listModel_->rowCount() > 0)
        content_ = Content::list;
    else if (!viewModel_.hasLoadedMailboxes())
        content_ = Content::loading;
    else if (viewModel_.showUnreadOnly())
        content_ = Content::headerAndEmptyState;
    else
        content_ = Content::emptyState;
    headerSlot_->setVisible(content_ == Content::list || content_ == Content::headerAndEmptyState);
    switch (content_) {
    case Content::list:
        stack_->setCurrentWidget(listView_);
        return;
    case Content::loading:
        stack_->setCurrentWidget(loadingPage_);
        return;
    case Content::headerAndEmptyState:
    case Content::emptyState:
        stack_->setCurrentWidget(emptyStateSlot_);
        return;
    }
}

// The count comes from the selected mailbox and is 0 when there is none. A count of 1 takes the
// singular text; 0 reads "0 messages".
QString MessageListColumn::emptyTrashMessage() const {
    const Mailbox* mailbox = viewModel_.scope().selectedMailbox();
    const std::size_t count = mailbox ? mailbox->messages.size() : 0;
    if (count == 1)
        return tr("Are you sure you want to permanently delete 1 message? This cannot be undone.");
    return tr("Are you sure you want to permanently delete %1 messages? This cannot be undone.").arg(count);
}

// The equality guard stops re-entry. When the finished handler calls this with false after a
// programmatic close, the flag is already false and nothing happens. dismissing_ marks a close
// made from code, so that close is not taken as a confirmation.
void MessageListColumn::setShowingEmptyTrashConfirmation(bool showing) {
    if (showing == showingEmptyTrashConfirmation_)
        return;
    showingEmptyTrashConfirmation_ = showing;
    emit showingEmptyTrashConfirmationChanged();
    if (showing) {
        openEmptyTrashAlert();
    } else if (emptyTrashAlert_ && emptyTrashAlert_->isVisible()) {
        dismissing_ = true;
        emptyTrashAlert_->close();
        dismissing_ = false;
    }
}

void MessageListColumn::openEmptyTrashAlert() {
    QMessageBox* box =
        ConfirmationAlert::make(this, tr("Empty Trash?"), emptyTrashMessage(), tr("Empty Trash"));
    emptyTrashAlert_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        // The answer is read before the pointer is reset and the state changes. A close made from
        // code is never a confirmation, even if a destructive button had been recorded.
        const bool confirmed = !dismissing_ && ConfirmationAlert::confirmed(box);
        emptyTrashAlert_ = nullptr;
        setShowingEmptyTrashConfirmation(false);
        if (confirmed)
            viewModel_.operations().emptyTrash(); // runs on by itself
    });
    box->open();
}

// A delete confirmation requested while the column was hidden is opened here, because
// updateDeleteAlert opens the alert only when the column is visible.
void MessageListColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateDeleteAlert();
}

// Same three cases as the server error alert. A false flag closes a visible box, a true flag with
// no box opens one (only while visible), and an open box gets its texts and button label refreshed
// in place.
void MessageListColumn::updateDeleteAlert() {
    if (!viewModel_.showingDeleteConfirmation()) {
        if (deleteAlert_ && deleteAlert_->isVisible()) {
            dismissing_ = true;
            deleteAlert_->close();
            dismissing_ = false;
        }
        return;
    }
    if (!deleteAlert_) {
        if (isVisible())
            openDeleteAlert();
        return;
    }
    // Texts follow the view model while the box is up.
    PlainText::setMessageBoxText(
        deleteAlert_, tr("Delete Messages?"),
        PlainText::singleLine(qStringFromUTF8(viewModel_.deleteConfirmationMessage())));
    ConfirmationAlert::destructiveButton(deleteAlert_)
        ->setText(viewModel_.deleteConfirmationIsPermanent() ? tr("Delete Permanently") : tr("Delete"));
}

void MessageListColumn::openDeleteAlert() {
    QMessageBox* box = ConfirmationAlert::make(
        this, tr("Delete Messages?"),
        PlainText::singleLine(qStringFromUTF8(viewModel_.deleteConfirmationMessage())),
        viewModel_.deleteConfirmationIsPermanent() ? tr("Delete Permanently") : tr("Delete"));
    deleteAlert_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] { deleteAlertFinished(box); });
    box->open();
}

// The pointer is cleared first, so the updateDeleteAlert that the reset below triggers finds no
// box to close. A close made from code decides nothing; otherwise the box's answer confirms or
// cancels the pending deletion.
void MessageListColumn::deleteAlertFinished(QMessageBox* box) {
    deleteAlert_ = nullptr;
    if (!dismissing_) {
        // Escape and closing the window count as "Cancel".
        if (ConfirmationAlert::confirmed(box))
            viewModel_.operations().confirmPendingDeletion(); // runs on by itself
        else
            viewModel_.operations().cancelPendingDeletion();
    }
    // The flag is written only while it is still set, so a dismissal that the view model started
    // does not write it again.
    if (viewModel_.showingDeleteConfirmation())
        viewModel_.setShowingDeleteConfirmation(false);
}

} // namespace postlark

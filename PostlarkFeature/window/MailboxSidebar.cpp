// MailboxSidebar.cpp - the main window's first column: mailboxes, tags, the server footer, mailbox menus.
#include "window/MailboxSidebar.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageCommands.hpp"
#include "inbox/MessageOperations.hpp"
#include "model/EmailMessage.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/ConfirmationAlert.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "window/ServerFooter.hpp"
#include "window/SidebarDelegate.hpp"
#include "window/SidebarListView.hpp"
#include "window/SidebarModel.hpp"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace postlark {

namespace {

constexpr int listTopSpace = 8;
constexpr int emptyStateSpacing = 12;
constexpr int emptyStateSideMargin = 20;
constexpr int emptyStateSymbolSize = 32;

/// The plural ending of "message": none for exactly 1.
QString messageEnding(std::int64_t count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

std::int64_t messageTotal(const std::vector<Mailbox>& mailboxes) {
    std::int64_t total = 0;
    for (const Mailbox& mailbox : mailboxes)
        total += std::int64_t(mailbox.messages.size());
    return total;
}

QWidget* makeEmptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("sidebarEmptyState"));
    auto* symbol =
        SecondaryText::apply(new SymbolLabel(QStringLiteral("folder"), emptyStateSymbolSize, {}, page));
    auto* hint = SecondaryText::apply(new QLabel(page));
    PlainText::setLabelText(hint,
                            MailboxSidebar::tr("Mailboxes appear here once an app sends its first email — "
                                               "see the connection info below."));
    hint->setObjectName(QStringLiteral("sidebarEmptyHint"));
    hint->setFont(TextStyles::font(TextStyles::Style::footnote));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(emptyStateSideMargin, 0, emptyStateSideMargin, 0);
    layout->setSpacing(emptyStateSpacing);
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(hint);
    layout->addStretch(1);
    return page;
}

} // namespace

// Builds the model before the view and gives the view its delegate before its model; the view's
// selection model exists only once `setModel` has run, so the selection connection below has to
// come after it. The stack's pages are the list, the hint and the loading page, and the final
// `updateContent` picks one from the state at construction.
MailboxSidebar::MailboxSidebar(InboxViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("mailboxSidebar"));
    setAccessibleName(tr("Mailboxes"));
    setAutoFillBackground(true);
    // With `setAutoFillBackground` on, the Window colour set here is what paints the sidebar's
    // background.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowPalette::gray16());
    setPalette(colours);

    model_ = new SidebarModel(viewModel_, this);
    delegate_ = new SidebarDelegate(this);
    view_ = new SidebarListView(this);
    view_->setItemDelegate(delegate_);
    view_->setModel(model_);

    listPage_ = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPage_);
    listLayout->setContentsMargins(0, listTopSpace, 0, 0);
    listLayout->addWidget(view_);
    emptyState_ = makeEmptyState(this);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(listPage_);
    stack_->addWidget(emptyState_);
    // `loadingPage_` is the page that holds the indicator, kept so that `updateContent` can switch
    // the stack to it like the other two pages.
    loading_ = LoadingIndicator::addPage(stack_);
    loadingPage_ = loading_->parentWidget();
    // Applied after all three pages have been added, so that it covers each of them.
    DisabledWhileHidden::applyToPages(stack_);
    footer_ = new ServerFooter(viewModel_, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stack_, 1);
    column->addWidget(footer_);

    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MailboxSidebar::listSelectionChanged);
    // The order matters: the page is chosen first, then `selection_` is put back on the view,
    // whose reset dropped it, and only then are the alert's counts refreshed.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        updateContent();
        // The reset dropped the view's selection silently: show ours again, without acting on it.
        showSelectionInList();
        updateMultiDeleteAlert();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, &MailboxSidebar::updateMultiDeleteAlert);
    connect(&viewModel_, &InboxViewModel::selectedMailboxIDChanged, this,
            &MailboxSidebar::selectedMailboxIDDidChange);
    connect(&viewModel_, &InboxViewModel::activeTagChanged, this, &MailboxSidebar::activeTagDidChange);
    connect(&viewModel_, &InboxViewModel::hasLoadedMailboxesChanged, this, &MailboxSidebar::updateContent);
    // The dropped rows and the destination are passed on unchanged; reordering the mailboxes is
    // the view model's job.
    connect(view_, &SidebarListView::mailboxesDropped, this,
            [this](std::set<std::size_t> sources, std::size_t destination) {
                viewModel_.moveMailboxes(std::move(sources), destination);
            });
    connect(view_, &SidebarListView::contextMenuRequested, this, &MailboxSidebar::showContextMenu);
    updateContent();
}

MailboxSidebar::~MailboxSidebar() = default;

// Content and selection.

bool MailboxSidebar::showsEmptyState() const {
    return stack_->currentWidget() == emptyState_;
}

bool MailboxSidebar::listShown() const {
    return stack_->currentWidget() == listPage_;
}

// Chooses the page by priority: any mailbox row shows the list; with no mailboxes, a finished
// first listing shows the hint and an unfinished one shows the loading page. Returning early when
// the page is unchanged means `listCameIntoView` runs only when the list newly becomes current,
// not on every reset.
void MailboxSidebar::updateContent() {
    QWidget* page = model_->mailboxCount() > 0        ? listPage_
                    : viewModel_.hasLoadedMailboxes() ? emptyState_
                                                      : loadingPage_;
    if (stack_->currentWidget() == page)
        return;
    stack_->setCurrentWidget(page);
    if (page == listPage_)
        listCameIntoView();
}

// Only a non-spontaneous show, which the program asked for rather than the window system
// repainting, re-applies the view model's choice, and only while the list is the current page.
void MailboxSidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && listShown())
        listCameIntoView();
}

// An equal set returns at once, with no generation bump, no redraw and no effect on the view
// model. A different set bumps `selectionGeneration_`, so a pending queued reduction sees it is
// stale, then is shown in the list and acted on.
void MailboxSidebar::setSelection(QSet<SidebarRow> selection) {
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    ++selectionGeneration_;
    showSelectionInList();
    selectionDidChange();
}

// Rebuilds the set from the rows the view reports. Rows for which the model gives no selection
// value are skipped. There is no `showSelectionInList` call here, because the view already shows
// what the user picked.
void MailboxSidebar::listSelectionChanged() {
    if (showingSelection_)
        return;
    QSet<SidebarRow> next;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        if (std::optional<SidebarRow> value = model_->selectionValue(index.row()))
            next.insert(*value);
    if (next == selection_)
        return;
    selection_ = std::move(next);
    ++selectionGeneration_;
    selectionDidChange();
}

// Values whose row is gone stay in `selection_` but are not shown. `first` ends as the topmost
// shown row: for selected rows 5 and 2 it is 2.
void MailboxSidebar::showSelectionInList() {
    QItemSelectionModel* selectionModel = view_->selectionModel();
    QItemSelection shown;
    std::optional<int> first;
    for (const SidebarRow& value : selection_) {
        if (std::optional<int> row = model_->rowOf(value)) {
            const QModelIndex index = model_->index(*row);
            shown.select(index, index);
            first = first ? std::min(*first, *row) : *row;
        }
    }
    showingSelection_ = true;
    // `ClearAndSelect` replaces what the view shows, so an empty `selection_` clears the view. The
    // echo this causes is swallowed by `listSelectionChanged` through `showingSelection_`.
    selectionModel->select(shown, QItemSelectionModel::ClearAndSelect);
    // Keyboard moves go on from the selection; a current row already inside it stays.
    if (first && !selectionModel->isSelected(selectionModel->currentIndex()))
        selectionModel->setCurrentIndex(model_->index(*first), QItemSelectionModel::NoUpdate);
    showingSelection_ = false;
}

// Values with no current row sort last, at `INT_MAX`, and ties are broken by name, so the order is
// the same every time. For example, a mailbox at row 3 plus a tag at row 7 gives one mailbox and
// one tag, and that mix is reduced on the next turn.
void MailboxSidebar::selectionDidChange() {
    updateMultiDeleteAlert();
    // Tags and mailboxes in row order, so "the first tag" is the topmost one.
    std::vector<std::pair<int, const SidebarRow*>> ordered;
    ordered.reserve(std::size_t(selection_.size()));
    for (const SidebarRow& value : selection_)
        ordered.emplace_back(model_->rowOf(value).value_or(INT_MAX), &value);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->name < b.second->name;
    });
    std::vector<std::string> tags;
    std::vector<std::string> mailboxes;
    for (const auto& [row, value] : ordered)
        (value->kind == SidebarRow::Kind::tag ? tags : mailboxes).push_back(value->name);

    // Zero mailboxes (an empty selection) or several leave the view model untouched; several are
    // kept for the several-mailboxes delete.
    if (tags.empty()) {
        if (mailboxes.size() == 1)
            viewModel_.setSelectedMailboxID(mailboxes.front());
        return;
    }
    if (tags.size() == 1 && mailboxes.empty()) {
        viewModel_.selectTag(tags.front());
        return;
    }
    // A tag mixed with other rows: reduced to the first tag once the view's own click handling is
    // over, unless the selection changed again meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation = selectionGeneration_, tag = tags.front()] {
            // `generation` was taken when the step was queued; any selection change in between
            // bumps the counter and cancels the reduction.
            if (generation == selectionGeneration_)
                setSelection({SidebarRow::tag(tag)});
        },
        Qt::QueuedConnection);
}

// Does nothing while the hint or loading page is shown; `listCameIntoView` catches up once the
// list appears. A selection that already contains the mailbox, such as a several-mailbox
// selection, is left as it is.
void MailboxSidebar::selectedMailboxIDDidChange() {
    if (!listShown())
        return;
    const std::optional<std::string>& id = viewModel_.selectedMailboxID();
    if (!id || selection_.contains(SidebarRow::mailbox(*id)))
        return;
    setSelection({SidebarRow::mailbox(*id)});
}

// A newly active tag replaces the selection unless it is already in it. When the filter is
// cleared, the selection changes only if it held a tag: it falls back to the selected mailbox, or
// to nothing. A selection made only of mailboxes stays as it is.
void MailboxSidebar::activeTagDidChange() {
    if (!listShown())
        return;
    if (const std::optional<std::string>& tag = viewModel_.activeTag()) {
        if (!selection_.contains(SidebarRow::tag(*tag)))
            setSelection({SidebarRow::tag(*tag)});
        return;
    }
    const bool holdsTag = std::any_of(selection_.begin(), selection_.end(), [](const SidebarRow& value) {
        return value.kind == SidebarRow::Kind::tag;
    });
    if (!holdsTag)
        return;
    const std::optional<std::string>& id = viewModel_.selectedMailboxID();
    setSelection(id ? QSet<SidebarRow>{SidebarRow::mailbox(*id)} : QSet<SidebarRow>{});
}

// The active tag wins over the selected mailbox; when neither is set, the selection is kept.
void MailboxSidebar::listCameIntoView() {
    if (const std::optional<std::string>& tag = viewModel_.activeTag())
        setSelection({SidebarRow::tag(*tag)});
    else if (const std::optional<std::string>& id = viewModel_.selectedMailboxID())
        setSelection({SidebarRow::mailbox(*id)});
}

// A `std::set`, so the names come sorted and without duplicates, and tag rows are left out.
std::set<std::string> MailboxSidebar::selectedMailboxNames() const {
    std::set<std::string> names;
    for (const SidebarRow& value : selection_)
        if (value.kind == SidebarRow::Kind::mailbox)
            names.insert(value.name);
    return names;
}

// The result follows the order of `viewModel_.mailboxes()`, not the selection's order. Selected
// names that are no longer listed drop out, and the Trash is always excluded.
std::vector<Mailbox> MailboxSidebar::deletableMailboxes() const {
    const std::set<std::string> names = selectedMailboxNames();
    std::vector<Mailbox> deletable;
    for (const Mailbox& mailbox : viewModel_.mailboxes())
        if (names.contains(mailbox.name) && !SidebarModel::isTrash(mailbox.name))
            deletable.push_back(mailbox);
    return deletable;
}

// Menus.

void MailboxSidebar::showContextMenu(const QModelIndex& index, const QPoint& globalPosition) {
    // An invalid index, such as a click below the last row, gets no menu.
    if (!index.isValid())
        return;
    QMenu* menu = makeContextMenu(index.row());
    if (!menu)
        return;
    // The menu is parented to the sidebar; `WA_DeleteOnClose` frees it once it closes, because
    // `popup` returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

QMenu* MailboxSidebar::makeContextMenu(int row) {
    const std::optional<SidebarRow> value = model_->selectionValue(row);
    if (!value)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebarContextMenu"));
    DarkWindowAppearance::propagateTo(menu);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor disabledInk = WindowPalette::secondaryLabel(palette());
    // Destructive items draw their symbol in red, and disabled items use the secondary colour.
    // Text goes through `PlainText`, so mailbox and tag names are never read as markup.
    auto addItem = [&](const QString& text, const QString& symbol, bool destructive, bool enabled) {
        QAction* action = menu->addAction(QString());
        PlainText::setActionText(action, text);
        SymbolIcon::apply(action, symbol, destructive ? WindowPalette::systemRed() : ink, disabledInk);
        action->setEnabled(enabled);
        return action;
    };

    // The name is copied because the action lambdas capture it and outlive this call.
    const std::string name = value->name;
    if (value->kind == SidebarRow::Kind::tag) {
        if (viewModel_.isTagActive(name)) {
            QAction* clear = addItem(tr("Clear Tag Filter"), QStringLiteral("xmark.circle"), false, true);
            connect(clear, &QAction::triggered, this, [this] { viewModel_.clearTagFilter(); });
        } else {
            QAction* show =
                addItem(PlainText::format(tr("Show Messages Tagged %1"), QString::fromStdString(name)),
                        QStringLiteral("tag"), false, true);
            connect(show, &QAction::triggered, this, [this, name] { viewModel_.selectTag(name); });
        }
        return menu;
    }

    // The several-mailboxes menu appears only when the clicked row belongs to a selection of two
    // or more mailboxes. With A and B selected, right-clicking C gives C's own menu. The counts
    // leave out the Trash: for the selection {Trash, A}, the item counts 1 inbox.
    const std::set<std::string> selectedNames = selectedMailboxNames();
    if (selectedNames.size() >= 2 && selectedNames.contains(name)) {
        const std::vector<Mailbox> deletable = deletableMailboxes();
        QAction* remove = addItem(PlainText::format(tr("Delete %1 Inboxes (%2 messages)"),
                                                    QString::number(deletable.size()),
                                                    QString::number(messageTotal(deletable))),
                                  QStringLiteral("trash"), true, !deletable.empty());
        connect(remove, &QAction::triggered, this, &MailboxSidebar::openMultiDeleteAlert);
        return menu;
    }

    // The row as it stands now: its name and a copy of its messages.
    const std::vector<Mailbox>& mailboxes = viewModel_.mailboxes();
    auto found = std::find_if(mailboxes.begin(), mailboxes.end(),
                              [&](const Mailbox& mailbox) { return mailbox.name == name; });
    const Mailbox mailbox = found != mailboxes.end() ? *found : Mailbox{name, {}};
    const bool anyUnread = MessageCommands::isEnabled(MessageCommands::Command::markAsRead, mailbox.messages);
    QAction* markRead = addItem(tr("Mark All as Read"), QStringLiteral("envelope.open"), false, anyUnread);
    connect(markRead, &QAction::triggered, this, [this, name] { markAllAsRead(name); });
    menu->addSeparator();
    const bool trash = SidebarModel::isTrash(name);
    // "Empty Trash" is enabled only while the Trash holds messages; deleting any other mailbox is
    // always enabled.
    QAction* remove =
        trash ? addItem(tr("Empty Trash"), QStringLiteral("trash.slash"), true, !mailbox.messages.empty())
              : addItem(PlainText::format(tr("Delete '%1' Inbox"), QString::fromStdString(name)),
                        QStringLiteral("trash"), true, true);
    // The lambda holds the mailbox as it was when the menu was built; that copy is what gets
    // staged.
    connect(remove, &QAction::triggered, this, [this, mailbox] { stage(mailbox); });
    return menu;
}

// The mailbox is selected first, because the view model's `markAllAsRead` takes no name. The
// queued call then acts on whatever scope the selection has settled to.
void MailboxSidebar::markAllAsRead(const std::string& name) {
    viewModel_.setSelectedMailboxID(name);
    // The scope is taken when the queued step runs, after the selection has settled.
    QMetaObject::invokeMethod(
        this, [this] { viewModel_.markAllAsRead(); }, Qt::QueuedConnection);
}

// Alerts.

QString MailboxSidebar::deleteAlertTitle(const Mailbox* staged) {
    return staged && SidebarModel::isTrash(staged->name) ? tr("Empty Trash?") : tr("Delete Inbox?");
}

// For example, the Trash with 1 message gives "all 1 message in Trash", and a mailbox named Orders
// with 3 messages gives "the inbox 'Orders' and all 3 messages". With nothing staged the text is
// empty.
QString MailboxSidebar::deleteAlertMessage(const Mailbox* staged) {
    if (!staged)
        return {};
    const auto count = std::int64_t(staged->messages.size());
    if (SidebarModel::isTrash(staged->name))
        return PlainText::format(tr("Are you sure you want to permanently delete all %1 message%2 in Trash? "
                                    "This cannot be undone."),
                                 QString::number(count), messageEnding(count));
    return PlainText::format(
        tr("Are you sure you want to delete the inbox '%1' and all %2 message%3? This cannot be undone."),
        QString::fromStdString(staged->name), QString::number(count), messageEnding(count));
}

// For example, 1 mailbox and 2 messages give "1 inbox and all 2 messages", and 3 mailboxes and 1
// message give "3 inboxes and all 1 message".
QString MailboxSidebar::multiDeleteAlertMessage(std::int64_t mailboxes, std::int64_t messages) {
    return PlainText::format(
        tr("Are you sure you want to delete %1 inbox%2 and all %3 message%4? This cannot be undone."),
        QString::number(mailboxes), mailboxes == 1 ? QString() : QStringLiteral("es"),
        QString::number(messages), messageEnding(messages));
}

QMessageBox* MailboxSidebar::deleteAlert() const {
    return deleteAlert_;
}

QMessageBox* MailboxSidebar::multiDeleteAlert() const {
    return multiDeleteAlert_;
}

// The copy is held in `mailboxToDelete_` until the alert finishes. The flag is set before the
// alert opens, so it is already true while the alert is up.
void MailboxSidebar::stage(const Mailbox& mailbox) {
    mailboxToDelete_ = std::make_unique<Mailbox>(mailbox);
    showingDeleteConfirmation_ = true;
    openDeleteAlert();
}

void MailboxSidebar::openDeleteAlert() {
    const bool trash = mailboxToDelete_ && SidebarModel::isTrash(mailboxToDelete_->name);
    QMessageBox* box = ConfirmationAlert::make(this, deleteAlertTitle(mailboxToDelete_.get()),
                                               deleteAlertMessage(mailboxToDelete_.get()),
                                               trash ? tr("Empty Trash") : tr("Delete"));
    box->setObjectName(QStringLiteral("deleteInboxAlert"));
    deleteAlert_ = box;
    // The box is captured rather than read back from `deleteAlert_`, because the handler clears
    // that pointer before it checks the result.
    connect(box, &QMessageBox::finished, this, [this, box] { deleteAlertFinished(box); });
    box->open();
}

// Both flags and the staged copy are cleared before the result is checked, so every way out of the
// alert leaves nothing staged.
void MailboxSidebar::deleteAlertFinished(QMessageBox* box) {
    deleteAlert_ = nullptr;
    showingDeleteConfirmation_ = false;
    // Escape and closing the box count as "Cancel"; either way the staged copy goes now.
    std::unique_ptr<Mailbox> staged = std::move(mailboxToDelete_);
    if (!ConfirmationAlert::confirmed(box) || !staged)
        return;
    // The Trash path uses nothing from the copy, while any other mailbox is handed over by moving
    // the copy. Neither task is awaited.
    if (SidebarModel::isTrash(staged->name))
        viewModel_.operations().emptyTrash(); // runs on by itself
    else
        viewModel_.operations().deleteMailbox(std::move(*staged)); // runs on by itself
}

// The counts shown are those at opening; `updateMultiDeleteAlert` keeps them current after any
// reset, data change or selection change while the alert is up.
void MailboxSidebar::openMultiDeleteAlert() {
    showingMultiDeleteConfirmation_ = true;
    const std::vector<Mailbox> deletable = deletableMailboxes();
    QMessageBox* box = ConfirmationAlert::make(
        this, tr("Delete Multiple Inboxes?"),
        multiDeleteAlertMessage(std::int64_t(deletable.size()), messageTotal(deletable)), tr("Delete"));
    box->setObjectName(QStringLiteral("deleteInboxesAlert"));
    multiDeleteAlert_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] { multiDeleteAlertFinished(box); });
    box->open();
}

// `multiDeleteAlert_` is a `QPointer`, so once the box is gone this returns early.
void MailboxSidebar::updateMultiDeleteAlert() {
    // The counts are those of the mailboxes and the selection at the moment they are shown.
    if (!multiDeleteAlert_)
        return;
    const std::vector<Mailbox> deletable = deletableMailboxes();
    PlainText::setMessageBoxText(
        multiDeleteAlert_, tr("Delete Multiple Inboxes?"),
        multiDeleteAlertMessage(std::int64_t(deletable.size()), messageTotal(deletable)));
}

// The targets are worked out afresh on confirmation, from the selection and mailboxes as they are
// now. The coroutine is started and not awaited.
void MailboxSidebar::multiDeleteAlertFinished(QMessageBox* box) {
    multiDeleteAlert_ = nullptr;
    showingMultiDeleteConfirmation_ = false;
    if (ConfirmationAlert::confirmed(box))
        deleteSelectedMailboxes(deletableMailboxes()); // runs on by itself
}

// The targets are taken by value, so they live in the coroutine's frame across the await. If the
// sidebar is destroyed while the await is pending, `self` becomes null and neither the selection
// nor the signal is touched.
QCoro::Task<> MailboxSidebar::deleteSelectedMailboxes(std::vector<Mailbox> targets) {
    QPointer<MailboxSidebar> self(this);
    co_await viewModel_.operations().deleteMailboxes(std::move(targets));
    if (!self)
        co_return;
    setSelection({});
    emit multiDeleteFinished();
}

} // namespace postlark

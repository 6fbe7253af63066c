// MailboxSidebar.hpp - the main window's first column: mailboxes, tags, the server footer, mailbox menus.
#pragma once

#include "model/EmailMessage.hpp"
#include "window/SidebarRow.hpp"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QMessageBox;
class QStackedWidget;

namespace postlark {

class InboxViewModel;
class LoadingIndicator;
class ServerFooter;
class SidebarDelegate;
class SidebarListView;
class SidebarModel;

/// The mailbox sidebar on `paletteGray16`: the list of mailboxes and tags (or, while there is no
/// mailbox, a hint; while the store's first listing is on its way, "Loading...") above the server
/// footer.
///
/// Selection. The sidebar keeps its own `selection`, a set of `SidebarRow` values, and keeps it and
/// the view model in step: a new selection of exactly one mailbox selects that mailbox, of exactly
/// one tag (and nothing else) turns on that tag's filter, of several mailboxes changes nothing (it
/// serves the several-mailboxes delete), and a mix with tags is reduced, on the next event-loop turn,
/// to the first tag in row order. A mailbox or tag chosen elsewhere becomes the selection unless it
/// is already part of it; a cleared tag filter moves it back to the selected mailbox (or empties
/// it); when the list comes on screen it shows the view model's choice. A model reset clears the
/// view's selection without a signal, so `selection` is shown again after each reset without being
/// acted on. None of this runs while the hint is shown.
///
/// Menus and alerts. A mailbox row's context menu is one of three: several mailboxes (the row is in
/// a selection of two or more mailboxes), the Trash, or any other mailbox; a tag row's menu offers
/// its filter or clears it. Deleting asks first: the single-mailbox alert works on a copy of the
/// mailbox staged when the item was chosen and drops the copy as the deletion starts; the
/// several-mailboxes alert works out its targets again when confirmed (never the Trash) and empties
/// `selection` once the view model has finished. Every name is shown as plain text.
///
/// Drags of mailbox rows reorder `InboxViewModel::mailboxes` in memory (one `moveMailboxes` call).
///
/// Threading: main thread; the deletions run as view-model tasks on the main thread and may outlive
/// the alerts (not the view model). Ownership: a QObject child of its parent, owning its children;
/// borrows the view model, which must outlive it. Errors: none; the view model reports outcomes in
/// its status line.
class MailboxSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit MailboxSidebar(InboxViewModel& viewModel, QWidget* parent = nullptr);
    ~MailboxSidebar() override;

    const QSet<SidebarRow>& selection() const { return selection_; }
    /// Replaces the selection; a different one is shown in the list and acted on.
    void setSelection(QSet<SidebarRow> selection);
    /// The names of the mailboxes in `selection`.
    std::set<std::string> selectedMailboxNames() const;
    /// The selected mailboxes that may be deleted together, in list order: never the Trash.
    std::vector<Mailbox> deletableMailboxes() const;

    /// Whether the hint is shown instead of the list.
    bool showsEmptyState() const;
    LoadingIndicator* loadingIndicator() const { return loading_; }
    SidebarListView* listView() const { return view_; }
    SidebarModel* listModel() const { return model_; }
    ServerFooter* footer() const { return footer_; }
    QWidget* emptyState() const { return emptyState_; }

    /// The context menu of `row`, built from the current state; none for the header. The caller
    /// owns it.
    QMenu* makeContextMenu(int row);

    /// The copy staged for the single-mailbox alert; null when none is.
    const Mailbox* mailboxToDelete() const { return mailboxToDelete_.get(); }
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    bool showingMultiDeleteConfirmation() const { return showingMultiDeleteConfirmation_; }
    /// The alerts while they are up; nullptr otherwise.
    QMessageBox* deleteAlert() const;
    QMessageBox* multiDeleteAlert() const;

    /// The single-mailbox alert's texts for the staged mailbox (none: nothing staged).
    static QString deleteAlertTitle(const Mailbox* staged);
    static QString deleteAlertMessage(const Mailbox* staged);
    static QString multiDeleteAlertMessage(std::int64_t mailboxes, std::int64_t messages);

signals:
    /// After each several-mailboxes deletion has finished and the selection was emptied.
    void multiDeleteFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Selection handlers.
    void listSelectionChanged();
    void selectionDidChange();
    void selectedMailboxIDDidChange();
    void activeTagDidChange();
    void listCameIntoView();
    void showSelectionInList();
    bool listShown() const;
    void updateContent();

    // Menus and alerts.
    void showContextMenu(const QModelIndex& index, const QPoint& globalPosition);
    void markAllAsRead(const std::string& name);
    void stage(const Mailbox& mailbox);
    void openDeleteAlert();
    void deleteAlertFinished(QMessageBox* box);
    void openMultiDeleteAlert();
    void updateMultiDeleteAlert();
    void multiDeleteAlertFinished(QMessageBox* box);
    QCoro::Task<> deleteSelectedMailboxes(std::vector<Mailbox> targets);

    InboxViewModel& viewModel_;
    SidebarModel* model_;
    SidebarDelegate* delegate_;
    SidebarListView* view_;
    QWidget* listPage_;
    QWidget* emptyState_;
    QStackedWidget* stack_;
    QWidget* loadingPage_ = nullptr;
    LoadingIndicator* loading_ = nullptr;
    ServerFooter* footer_;

    QSet<SidebarRow> selection_;
    /// Counts selection changes, so a queued reduction of a mixed selection knows it is stale.
    std::uint64_t selectionGeneration_ = 0;
    /// Set while `selection` is being shown in the list: the list's echo is not a user change.
    bool showingSelection_ = false;

    std::unique_ptr<Mailbox> mailboxToDelete_;
    bool showingDeleteConfirmation_ = false;
    bool showingMultiDeleteConfirmation_ = false;
    QPointer<QMessageBox> deleteAlert_;
    QPointer<QMessageBox> multiDeleteAlert_;
};

} // namespace postlark

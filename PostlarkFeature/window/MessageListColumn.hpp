// MessageListColumn.hpp - the main window's middle column: search field, header bar, message list, alerts.
#pragma once

#include "inbox/MessageCommands.hpp"
#include "model/UUID.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageRowDelegate.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace postlark {

class Clipboard;
class ColumnSearchField;
class EmptyState;
class HeaderBar;
class InboxViewModel;
class LoadingIndicator;
class MessageListModel;
class MessageListSelectionSync;
class MessageListView;
class MessageRowMenu;

/// The message list column on `paletteGray19`: at the top the search field bound to the view
/// model's search text, placeholder and focus requests; below it the header bar and the list of the
/// messages the view model shows, or the empty state when none is shown (with the header bar while
/// the unread-only filter is on). While the store's first listing is on its way an empty list says
/// nothing yet: "Loading..." stands in the empty state's place. The header bar and the empty state
/// are placed by their owners (`setHeaderBar`, `setEmptyState`); the column places its own
/// `HeaderBar` and `EmptyState` there at construction.
///
/// Triage: a row's hover buttons toggle its read state or delete it, acting on that row alone and
/// leaving the selection as it is; Delete and Backspace, while the focus is in the list, delete the
/// selected messages (`deleteSelectedMessages`); a secondary click, the Menu key or Shift+F10 opens
/// the row menu (`MessageRowMenu`) for the row under the pointer or the current row, without
/// changing the selection.
///
/// It also presents the list's two confirmations, each window-modal (`open()`), with plain texts and
/// "Cancel" as default and escape button: "Empty Trash?" while `showingEmptyTrashConfirmation`
/// holds, and "Delete Messages?" while the view model's `showingDeleteConfirmation` holds ("Cancel"
/// empties `pendingDeletionIDs`; closing writes `showingDeleteConfirmation` false; the box closes
/// without acting when the view model clears it).
///
/// Threading: main thread. Ownership: a QObject child of its parent, owning its children; borrows
/// the view model and the clipboard, which must outlive it. Errors: none; the actions report through the view
/// model.
class MessageListColumn : public QWidget {
    Q_OBJECT

public:
    /// What the column shows below the search field.
    enum class Content { list, headerAndEmptyState, emptyState, loading };

    MessageListColumn(InboxViewModel& viewModel, Clipboard& clipboard, QWidget* parent = nullptr);
    ~MessageListColumn() override;

    /// Whether the row of the message `id` is drawn selected: by the multi-selection when it is not
    /// empty, else by the focused message.
    static bool isRowSelected(const InboxViewModel& viewModel, const UUID& id);

    /// Places the header bar above the list (the column takes ownership).
    void setHeaderBar(QWidget* headerBar);
    /// Places the empty state shown instead of the list (the column takes ownership).
    void setEmptyState(QWidget* emptyState);
    Content content() const { return content_; }
    /// The bar and the empty state the column placed itself (nullptr once replaced).
    HeaderBar* headerBar() const;
    EmptyState* emptyState() const;
    LoadingIndicator* loadingIndicator() const { return loading_; }

    /// Deletes the view model's selected messages (nothing when there are none); returns at once.
    void deleteSelectedMessages();
    /// The Delete command of the list (Delete and Backspace).
    QAction* deleteAction() const { return deleteAction_; }
    /// Builds the menu of the listed message in `row` and opens it at `globalPosition`; returns it.
    MessageRowMenu* openRowMenu(int row, const QPoint& globalPosition);
    /// The row menu while it is open; nullptr otherwise.
    MessageRowMenu* rowMenu() const;

    bool showingEmptyTrashConfirmation() const { return showingEmptyTrashConfirmation_; }
    /// Raises (true) or closes without acting (false) the "Empty Trash?" alert.
    void setShowingEmptyTrashConfirmation(bool showing);
    /// The "Empty Trash?" alert's text for the selected mailbox.
    QString emptyTrashMessage() const;

    ColumnSearchField* searchField() const { return searchField_; }
    MessageListView* listView() const { return listView_; }
    MessageListModel* listModel() const { return listModel_; }
    MessageRowDelegate* rowDelegate() const { return delegate_; }
    /// The alerts while they are up; nullptr otherwise.
    QMessageBox* emptyTrashAlert() const;
    QMessageBox* deleteAlert() const;

signals:
    void showingEmptyTrashConfirmationChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateSearchField();
    void updateContent();
    void openEmptyTrashAlert();
    void updateDeleteAlert();
    void openDeleteAlert();
    void deleteAlertFinished(QMessageBox* box);
    void runRowButton(const MessagePtr& message, MessageRowDelegate::RowButton button);

    InboxViewModel& viewModel_;
    Clipboard& clipboard_;
    MessageCommands commands_;
    ColumnSearchField* searchField_ = nullptr;
    QWidget* headerSlot_ = nullptr;
    QWidget* emptyStateSlot_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    LoadingIndicator* loading_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    MessageListModel* listModel_ = nullptr;
    MessageListView* listView_ = nullptr;
    MessageRowDelegate* delegate_ = nullptr;
    MessageListSelectionSync* selectionSync_ = nullptr;
    Content content_ = Content::emptyState;
    QPointer<HeaderBar> headerBar_;
    QPointer<EmptyState> emptyState_;
    QAction* deleteAction_ = nullptr;
    QPointer<MessageRowMenu> rowMenu_;

    bool showingEmptyTrashConfirmation_ = false;
    QPointer<QMessageBox> emptyTrashAlert_;
    QPointer<QMessageBox> deleteAlert_;
    /// Set while an alert is closed because its flag went false elsewhere: no button acts then.
    bool dismissing_ = false;
};

} // namespace postlark

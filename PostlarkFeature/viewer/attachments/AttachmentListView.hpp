// AttachmentListView.hpp - the list of the shown message's attachments: preview, reveal, drag-out.
#pragma once

#include "viewer/attachments/AttachmentRowDelegate.hpp"

#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>

class QDrag;
class QMenu;

namespace postlark {

class AttachmentListModel;
class RebuildScheduler;

/// A QListView of `AttachmentListModel` rows painted by `AttachmentRowDelegate`, on the column's
/// background without a frame. It is as tall as its rows up to the visible height the owner sets,
/// then scrolls inside (the wheel passes on to the column at either end). Rows are laid out in
/// batches, one per event-loop turn, so a message with tens of thousands of attachments never holds
/// the window up.
///
/// A row behaves as one control: a click makes it the current row (outlined while the list has
/// focus); a double click, or Space on the current row, asks for its preview; a left press and
/// release on a painted button asks for that button's action (the press selects nothing); a row
/// whose file is known can be dragged out as that file, copy only. The row menu ("Preview", "Show in
/// File Manager") opens on a secondary click, the Menu key or Shift+F10, so the keyboard and
/// assistive technology reach both actions.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its delegate; the model
/// is the owner's and must outlive it. Errors: none.
class AttachmentListView final : public QListView {
    Q_OBJECT

public:
    /// Starts a prepared drag with the allowed actions; the default runs `QDrag::exec`. Tests
    /// replace it to see what a drag would carry.
    using DragRunner = std::function<void(QDrag& drag, Qt::DropActions actions)>;

    static constexpr int batchRows = 500;

    explicit AttachmentListView(AttachmentListModel& model, QWidget* parent = nullptr);

    AttachmentRowDelegate* rowDelegate() const { return delegate_; }
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }

    /// The largest height the list may take before it scrolls inside; 0: no limit.
    void setVisibleHeightLimit(int height);
    /// Whether rows are still being laid out.
    bool isLayingOut() const;
    /// Where `button` of `row` stands, in viewport coordinates; empty for a row not laid out.
    QRect buttonRect(int row, AttachmentRowDelegate::Button button) const;
    /// The row menu open now, if any.
    QMenu* openMenu() const;

    /// The row under a point of the viewport: its card, not the gap below it.
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void previewRequested(int row);
    void revealRequested(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void updateGeometries() override;

private:
    /// The button under `point` of the viewport, with its row.
    std::optional<AttachmentRowDelegate::RowButton> buttonAt(const QPoint& point) const;
    void setPressed(std::optional<AttachmentRowDelegate::RowButton> pressed, bool down);
    void showMenu(int row, const QPoint& globalPosition);
    void showMenuForCurrentRow();
    void updateScrollBarPolicy();
    void updateHeight();

    AttachmentListModel& model_;
    AttachmentRowDelegate* delegate_;
    /// Batches of rows arrive one per loop turn: one height update after each.
    RebuildScheduler* heightUpdate_;
    DragRunner dragRunner_;
    /// The button a press began on, until the release.
    std::optional<AttachmentRowDelegate::RowButton> pressed_;
    QPointer<QMenu> menu_;
    int visibleLimit_ = 0;
};

} // namespace postlark

// SidebarListView.hpp - the mailbox sidebar's list: extended selection, mailbox drags, row menus.
#pragma once

#include <QListView>

#include <cstddef>
#include <optional>
#include <set>

namespace postlark {

class SidebarModel;

/// A QListView for `SidebarModel` rows: extended selection (click, Ctrl-click, Shift-click, arrows),
/// uniform row heights, no frame and no background of its own.
///
/// Only mailbox rows drag, and a drag of this list drops only between mailbox rows (after the last
/// one too); the position is shown by a line. The drop is handled here, not by the model: the
/// dragged mailboxes' current offsets and the destination offset go out in one `mailboxesDropped`,
/// and the drop is accepted as a copy, so Qt's view never moves or removes rows itself.
///
/// A context menu is asked for through `contextMenuRequested` with the row under the pointer, or
/// the current row when the keyboard asks. A secondary click never selects or moves the current row.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the model and the delegate are
/// set by the owner. Errors: none; foreign drags are refused.
class SidebarListView final : public QListView {
    Q_OBJECT

public:
    explicit SidebarListView(QWidget* parent = nullptr);

    /// Must be a `SidebarModel`.
    void setModel(QAbstractItemModel* model) override;
    SidebarModel* sidebarModel() const;

    /// The destination offset a drop at `position` (viewport coordinates) would get; none where a
    /// drop is not allowed.
    std::optional<std::size_t> dropDestination(const QPoint& position) const;

signals:
    void mailboxesDropped(std::set<std::size_t> sources, std::size_t destination);
    /// `index` is invalid when the pointer is over no row.
    void contextMenuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// Accepts the drag event as a copy when it carries this list's mailboxes and may drop there.
    bool acceptDrag(QDropEvent* event);
    void showDropLine(std::optional<std::size_t> destination);
    void endDrag();

    std::optional<std::size_t> dropLine_;
};

} // namespace postlark

// SidebarListView.cpp - the mailbox sidebar's list: extended selection, mailbox drags, row menus.
#include "window/SidebarListView.hpp"

#include "window/SecondaryClickGuard.hpp"
#include "window/SidebarModel.hpp"
#include "widgets/WindowPalette.hpp"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace postlark {

namespace {

constexpr int dropLineThickness = 2;
constexpr int dropLineInset = 12;

} // namespace

SidebarListView::SidebarListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
    setAccessibleName(tr("Mailboxes"));
    // No background of its own: the sidebar's grey shows through.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    SecondaryClickGuard::apply(this);
}

void SidebarListView::setModel(QAbstractItemModel* model) {
    Q_ASSERT_X(!model || qobject_cast<SidebarModel*>(model), "SidebarListView", "needs a SidebarModel");
    QListView::setModel(model);
}

SidebarModel* SidebarListView::sidebarModel() const {
    return qobject_cast<SidebarModel*>(model());
}

std::optional<std::size_t> SidebarListView::dropDestination(const QPoint& position) const {
    const SidebarModel* rows = sidebarModel();
    if (!rows || rows->mailboxCount() == 0)
        return std::nullopt;
    const int mailboxes = rows->mailboxCount();
    const QModelIndex over = indexAt(position);
    if (!over.isValid()) {
        // Below the last row: the end, unless tag rows lie between.
        if (rows->rowCount() == mailboxes && position.y() > visualRect(rows->index(mailboxes - 1)).bottom())
            return std::size_t(mailboxes);
        return std::nullopt;
    }
    const QRect rect = visualRect(over);
    const bool upperHalf = position.y() < rect.center().y();
    if (over.row() < mailboxes)
        return std::size_t(upperHalf ? over.row() : over.row() + 1);
    // The top half of the "Tags" header still means after the last mailbox.
    if (over.row() == mailboxes && upperHalf)
        return std::size_t(mailboxes);
    return std::nullopt;
}

bool SidebarListView::acceptDrag(QDropEvent* event) {
    const SidebarModel* rows = sidebarModel();
    std::optional<std::size_t> destination;
    if (rows && rows->draggedMailboxes(event->mimeData()))
        destination = dropDestination(event->position().toPoint());
    showDropLine(destination);
    if (!destination) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void SidebarListView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is allowed anywhere the data is ours; the position decides on each move.
    const SidebarModel* rows = sidebarModel();
    if (rows && rows->draggedMailboxes(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        showDropLine(dropDestination(event->position().toPoint()));
        return;
    }
    event->ignore();
}

void SidebarListView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class scrolls near the edges; the decision to accept is made here.
    QListView::dragMoveEvent(event);
    acceptDrag(event);
}

void SidebarListView::mousePressEvent(QMouseEvent* event) {
    // The "Tags" header is not a row to choose: a click on it leaves the selection alone.
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (pressed.isValid() && !(pressed.flags() & Qt::ItemIsSelectable)) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent* event) {
    endDrag();
    event->accept();
}

void SidebarListView::endDrag() {
    // What the base class's drop and leave handlers would do: the drag's moves set these.
    stopAutoScroll();
    setState(NoState);
    showDropLine(std::nullopt);
}

void SidebarListView::dropEvent(QDropEvent* event) {
    const SidebarModel* rows = sidebarModel();
    const std::optional<std::size_t> destination =
        rows ? dropDestination(event->position().toPoint()) : std::nullopt;
    const auto names = rows ? rows->draggedMailboxes(event->mimeData()) : std::nullopt;
    endDrag();
    if (!destination || !names) {
        event->ignore();
        return;
    }
    // Offsets as the list stands now: a mailbox that went away during the drag is left out.
    std::set<std::size_t> sources;
    for (const std::string& name : *names)
        if (std::optional<int> row = rows->rowOf(SidebarRow::mailbox(name));
            row && *row < rows->mailboxCount())
            sources.insert(std::size_t(*row));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!sources.empty())
        emit mailboxesDropped(std::move(sources), *destination);
}

void SidebarListView::showDropLine(std::optional<std::size_t> destination) {
    if (destination == dropLine_)
        return;
    dropLine_ = destination;
    viewport()->update();
}

void SidebarListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const SidebarModel* rows = sidebarModel();
    if (!dropLine_ || !rows || rows->mailboxCount() == 0)
        return;
    const int mailboxes = rows->mailboxCount();
    const int y = *dropLine_ < std::size_t(mailboxes) ? visualRect(rows->index(int(*dropLine_))).top()
                                                      : visualRect(rows->index(mailboxes - 1)).bottom() + 1;
    QPainter painter(viewport());
    painter.fillRect(QRect(dropLineInset, y - dropLineThickness / 2, viewport()->width() - 2 * dropLineInset,
                           dropLineThickness),
                     WindowPalette::systemAccent());
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        const QPoint at = current.isValid() ? visualRect(current).bottomLeft() : QPoint(0, 0);
        emit contextMenuRequested(current, viewport()->mapToGlobal(at));
    } else {
        // A pointer's menu event reaches the view through its viewport, in viewport coordinates.
        emit contextMenuRequested(indexAt(event->pos()), event->globalPos());
    }
    event->accept();
}

} // namespace postlark

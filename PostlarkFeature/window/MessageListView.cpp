// MessageListView.cpp - the scrolling list of message rows with multi-selection.
#include "window/MessageListView.hpp"

#include "model/EmailMessage.hpp"
#include "widgets/RowMenuKeys.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/MessageListModel.hpp"
#include "window/MessageRowDelegate.hpp"
#include "window/SecondaryClickGuard.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <utility>

namespace postlark {

MessageListView::MessageListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With drag on, a press on a selected row would defer its selection to the release, where a
    // hover button's press could no longer keep it.
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    SecondaryClickGuard::apply(this);
    setAccessibleName(tr("Messages"));
    // No background of its own: the column's grey.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, WindowPalette::gray19());
    colours.setColor(QPalette::Window, WindowPalette::gray19());
    setPalette(colours);
}

void MessageListView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &MessageListView::rememberPosition);
    connect(model, &QAbstractItemModel::modelReset, this, &MessageListView::restorePosition);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &MessageListView::rememberAnchor);
    connect(model, &QAbstractItemModel::layoutChanged, this, &MessageListView::restoreAnchor);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &MessageListView::rememberCurrentInView);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MessageListView::keepCurrentInView);
    updateRowHeight();
}

std::optional<UUID> MessageListView::idAt(int row) const {
    if (!model() || row < 0 || row >= model()->rowCount())
        return std::nullopt;
    const MessagePtr message = model()->index(row, 0).data(MessageListModel::MessageRole).value<MessagePtr>();
    if (!message)
        return std::nullopt;
    return message->id;
}

void MessageListView::updateRowHeight() {
    if (!model() || model()->rowCount() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = itemDelegate()->sizeHint(option, model()->index(0, 0)).height();
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    // Uniform sizes are measured once per layout; a new layout measures again.
    scheduleDelayedItemsLayout();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateRowHeight();
}

void MessageListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    const auto* delegate = qobject_cast<const MessageRowDelegate*>(itemDelegate());
    if (delegate && delegate->holdsButtonPress() && event->buttons().testFlag(Qt::LeftButton)) {
        event->accept(); // dragging off a hover button selects nothing
        return;
    }
    QListView::mouseMoveEvent(event);
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    if (RowMenuKeys::isMenuKey(*event)) {
        event->accept();
        requestMenuForCurrentRow();
        return;
    }
    QListView::keyPressEvent(event);
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        requestMenuForCurrentRow();
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit rowMenuRequested(index.row(), event->globalPos());
}

void MessageListView::requestMenuForCurrentRow() {
    if (const std::optional<QPoint> point = RowMenuKeys::pointForCurrentRow(*this))
        emit rowMenuRequested(currentIndex().row(), *point);
}

void MessageListView::rememberPosition() {
    currentBeforeReset_ = idAt(currentIndex().row());
    rememberAnchor();
    anchorBeforeReset_ = idAt(layoutAnchor_.row());
}

void MessageListView::restorePosition() {
    const auto* rows = qobject_cast<const MessageListModel*>(model());
    const std::optional<UUID> current = std::exchange(currentBeforeReset_, std::nullopt);
    const std::optional<UUID> anchor = std::exchange(anchorBeforeReset_, std::nullopt);
    layoutAnchor_ = QPersistentModelIndex();
    if (!rows)
        return;
    updateRowHeight();
    if (current) {
        if (std::optional<int> row = rows->row(*current)) {
            // Setting the current row scrolls to it; the anchor decides the position instead.
            const bool scrolls = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(model()->index(*row, 0), QItemSelectionModel::NoUpdate);
            setAutoScroll(scrolls);
        }
    }
    if (anchor)
        if (std::optional<int> row = rows->row(*anchor))
            scrollToAnchor(*row, anchorOffset_);
}

void MessageListView::rememberAnchor() {
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    layoutAnchor_ = top;
    anchorOffset_ = top.isValid() ? visualRect(top).top() : 0;
}

void MessageListView::restoreAnchor() {
    // The current row and the selection follow their messages by themselves (persistent indexes).
    const QPersistentModelIndex anchor = std::exchange(layoutAnchor_, QPersistentModelIndex());
    updateRowHeight();
    if (anchor.isValid())
        scrollToAnchor(anchor.row(), anchorOffset_);
}

void MessageListView::rememberCurrentInView() {
    const QModelIndex current = currentIndex();
    currentWasInView_ = current.isValid() && viewport()->rect().intersects(visualRect(current));
    wasAtTop_ = verticalScrollBar()->value() == verticalScrollBar()->minimum();
}

void MessageListView::keepCurrentInView() {
    // Rows arriving above push the rest down. At the top, the arrivals show whole for as long as
    // the current row is still in view, even cut at the bottom edge; elsewhere, or once it would be
    // pushed out, the smallest scroll keeps it shown.
    if (!std::exchange(currentWasInView_, false) || !currentIndex().isValid())
        return;
    executeDelayedItemsLayout();
    if (wasAtTop_ && viewport()->rect().intersects(visualRect(currentIndex()))) {
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        return;
    }
    scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void MessageListView::scrollToAnchor(int row, int offset) {
    executeDelayedItemsLayout();
    const QRect rect = visualRect(model()->index(row, 0));
    verticalScrollBar()->setValue(rect.top() + verticalOffset() - offset);
}

} // namespace postlark

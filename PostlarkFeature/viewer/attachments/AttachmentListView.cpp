// AttachmentListView.cpp - the list of the shown message's attachments: preview, reveal, drag-out.
#include "viewer/attachments/AttachmentListView.hpp"

#include "viewer/attachments/AttachmentListModel.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/NestedScroll.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/RowMenuKeys.hpp"
#include "widgets/WindowPalette.hpp"

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>

namespace postlark {

AttachmentListView::AttachmentListView(AttachmentListModel& model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new AttachmentRowDelegate(model, this)),
      heightUpdate_(new RebuildScheduler(this, [this] { updateHeight(); })),
      dragRunner_([](QDrag& drag, Qt::DropActions actions) { drag.exec(actions, Qt::CopyAction); }) {
    setAccessibleName(tr("Attachments"));
    setModel(&model);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Names wrap, so any change of width lays the rows out again.
    setWordWrap(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(batchRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, WindowPalette::gray21());
    colours.setColor(QPalette::Window, WindowPalette::gray21());
    setPalette(colours);

    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Another message: a held button or an open menu would act on the wrong attachment.
        pressed_.reset();
        delegate_->setPressedButton(std::nullopt);
        if (menu_)
            menu_->close();
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        delegate_->clearCache();
        updateScrollBarPolicy();
        heightUpdate_->schedule();
    });
    updateHeight();
}

void AttachmentListView::setVisibleHeightLimit(int height) {
    if (height == visibleLimit_)
        return;
    visibleLimit_ = height;
    updateScrollBarPolicy();
    updateHeight();
}

bool AttachmentListView::isLayingOut() const {
    const int rows = model_.rowCount();
    return rows > 0 && !rectForIndex(model_.index(rows - 1)).isValid();
}

QMenu* AttachmentListView::openMenu() const {
    return menu_;
}

QModelIndex AttachmentListView::indexAt(const QPoint& point) const {
    const QModelIndex index = QListView::indexAt(point);
    if (!index.isValid() || !delegate_->cardRect(visualRect(index), index.row()).contains(point))
        return {};
    return index;
}

QRect AttachmentListView::buttonRect(int row, AttachmentRowDelegate::Button button) const {
    const QRect item = visualRect(model_.index(row));
    if (!item.isValid())
        return {};
    return delegate_->buttonRect(delegate_->cardRect(item, row), button, this);
}

std::optional<AttachmentRowDelegate::RowButton> AttachmentListView::buttonAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return std::nullopt;
    const QRect card = delegate_->cardRect(visualRect(index), index.row());
    if (const std::optional<AttachmentRowDelegate::Button> button = delegate_->buttonAt(card, point, this))
        return std::pair(index.row(), *button);
    return std::nullopt;
}

void AttachmentListView::setPressed(std::optional<AttachmentRowDelegate::RowButton> pressed, bool down) {
    const std::optional<AttachmentRowDelegate::RowButton> before = pressed_;
    pressed_ = pressed;
    delegate_->setPressedButton(pressed && down ? pressed : std::nullopt);
    for (const auto& changed : {before, pressed})
        if (changed)
            update(model_.index(changed->first));
}

void AttachmentListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto hit = buttonAt(event->position().toPoint())) {
            // A button press selects nothing and starts no drag; the row becomes the current one.
            selectionModel()->setCurrentIndex(model_.index(hit->first), QItemSelectionModel::NoUpdate);
            setPressed(hit, true);
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void AttachmentListView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        setPressed(pressed_, buttonAt(event->position().toPoint()) == pressed_);
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void AttachmentListView::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ && event->button() == Qt::LeftButton) {
        const auto pressed = *pressed_;
        const bool over = buttonAt(event->position().toPoint()) == pressed_;
        setPressed(std::nullopt, false);
        event->accept();
        if (!over)
            return;
        if (pressed.second == AttachmentRowDelegate::Button::preview)
            emit previewRequested(pressed.first);
        else
            emit revealRequested(pressed.first);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void AttachmentListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The second press of a double click on a button is a press of that button, as on a push button.
    if (const auto hit = buttonAt(event->position().toPoint())) {
        setPressed(hit, true);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit previewRequested(index.row());
}

void AttachmentListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Only a focused row previews; the key is then used up.
        if (!hasFocus() || !current.isValid()) {
            event->ignore();
            return;
        }
        event->accept();
        emit previewRequested(current.row());
        return;
    }
    if (RowMenuKeys::isMenuKey(*event)) {
        event->accept();
        showMenuForCurrentRow();
        return;
    }
    QListView::keyPressEvent(event);
}

void AttachmentListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // A request from the keyboard that did not come as one of the keys above.
        showMenuForCurrentRow();
        return;
    }
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    showMenu(index.row(), event->globalPos());
}

void AttachmentListView::showMenuForCurrentRow() {
    if (const std::optional<QPoint> point = RowMenuKeys::pointForCurrentRow(*this))
        showMenu(currentIndex().row(), *point);
}

void AttachmentListView::showMenu(int row, const QPoint& globalPosition) {
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Attachment Actions"));
    DarkWindowAppearance::propagateTo(menu);
    connect(menu->addAction(AttachmentRowDelegate::label(AttachmentRowDelegate::Button::preview)),
            &QAction::triggered, this, [this, row] { emit previewRequested(row); });
    connect(menu->addAction(AttachmentRowDelegate::toolTip(AttachmentRowDelegate::Button::reveal)),
            &QAction::triggered, this, [this, row] { emit revealRequested(row); });
    menu_ = menu;
    menu->popup(globalPosition);
}

void AttachmentListView::startDrag(Qt::DropActions) {
    // Only the pressed row, with no picture of the selection: the drag carries its file.
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !(model_.flags(index) & Qt::ItemIsDragEnabled))
        return;
    QMimeData* data = model_.mimeData({index});
    if (!data)
        return;
    // Heap and parented: the drag machinery deletes the object later itself.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Copy only: a move would let the drop target take the file out of the store.
    dragRunner_(*drag, Qt::CopyAction);
}

void AttachmentListView::wheelEvent(QWheelEvent* event) {
    if (wheelScrollsInside(*verticalScrollBar(), *event)) {
        QListView::wheelEvent(event);
        return;
    }
    event->ignore();
}

void AttachmentListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        delegate_->clearCache();
        scheduleDelayedItemsLayout();
    }
}

void AttachmentListView::updateGeometries() {
    QListView::updateGeometries();
    heightUpdate_->schedule();
}

void AttachmentListView::updateScrollBarPolicy() {
    // A list that must scroll has its scroll bar from the start, so the rows are not laid out once
    // more, at the narrower width, when it appears.
    const std::int64_t rows = model_.rowCount();
    const bool scrolls = visibleLimit_ > 0 && rows * delegate_->minimumRowHeight(this) > visibleLimit_;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void AttachmentListView::updateHeight() {
    // Before the first layout the contents have no size (a height of -1).
    int height = std::max(0, contentsSize().height()) + 2 * frameWidth();
    if (visibleLimit_ > 0)
        height = std::min(height, visibleLimit_);
    if (maximumHeight() != height || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace postlark

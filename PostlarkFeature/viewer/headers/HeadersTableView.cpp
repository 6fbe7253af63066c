// HeadersTableView.cpp - the headers mode: every header field of a message in a two-column table.
#include "viewer/headers/HeadersTableView.hpp"

#include "viewer/headers/HeadersTableDelegate.hpp"
#include "viewer/headers/HeadersTableModel.hpp"
#include "widgets/NestedScroll.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace postlark {

namespace {

/// Drawn over the table: the column's background outside the rounded corners and the outline, so
/// the table reads as a rounded box without masking its children. Takes no input.
class RoundedOutline final : public QWidget {
public:
    // The outline lets mouse presses through and never takes focus, so the cells under it keep all
    // input.
    explicit RoundedOutline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is inset by half a pixel so the 1-pixel outline falls on whole pixels instead of
        // blurring across two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(box, HeadersTableView::cornerRadius, HeadersTableView::cornerRadius);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        // The area between the widget's rectangle and the rounded box, that is the four corners,
        // is painted in the column colour; then the outline is stroked on top.
        painter.fillPath(outside.subtracted(rounded), WindowPalette::gray21());
        painter.setPen(QPen(WindowPalette::gray28(), 1));
        painter.drawPath(rounded);
    }
};

QString headerStyleSheet(const QPalette& palette) {
    // The header row is gray25 at 80% opacity; `HexArgb` keeps that alpha in the style sheet text.
    QColor row = WindowPalette::gray25();
    row.setAlphaF(0.8f);
    const QString divider = WindowPalette::gray28().name();
    // `%2`, the divider colour, is used twice: under the whole row and at the right edge of the
    // first section.
    return QStringLiteral("QHeaderView { background-color: %1; border: none; border-bottom: 1px solid %2; }"
                          "QHeaderView::section { background-color: transparent; color: %3; border: none;"
                          " padding: 12px 16px; }"
                          "QHeaderView::section:first { border-right: 1px solid %2; }")
        .arg(row.name(QColor::HexArgb), divider,
             WindowPalette::secondaryLabel(palette).name(QColor::HexArgb));
}

} // namespace

// The model and delegate take the view as parent and go with it. The scheduler calls
// `updateHeight` whenever a scheduled update runs.
HeadersTableView::HeadersTableView(const HeaderMap& headers, QWidget* parent)
    : QTableView(parent), model_(new HeadersTableModel(headers, this)),
      delegate_(new HeadersTableDelegate(this)), outline_(new RoundedOutline(this)),
      heightUpdate_(new RebuildScheduler(this, [this] { updateHeight(); })) {
    setAccessibleName(tr("Headers"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(true);
    setCornerButtonEnabled(false);
    // The current cell opens its editor; a cell drawn selected would put the editor's selection,
    // in the same colour, on a highlighted cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    // `CurrentChanged` opens a cell's editor as soon as the cell becomes current, which
    // `mousePressEvent` causes through `setCurrentIndex`.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked);
    // The last column stretches to the view's width, so there is never anything to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With a fixed vertical policy, the height set by `updateHeight` through `setFixedHeight` is
    // the only one used.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QPalette colours = palette();
    // Base and Window both take gray21, the colour the outline paints into the corners.
    colours.setColor(QPalette::Base, WindowPalette::gray21());
    colours.setColor(QPalette::Window, WindowPalette::gray21());
    setPalette(colours);

    verticalHeader()->hide();
    // Each row is as tall as its wrapped text, so the vertical header's length is the sum of all
    // row heights that `bodyHeight` reads.
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont captionFont = TextStyles::font(TextStyles::Style::caption);
    captionFont.setWeight(QFont::DemiBold);
    columns->setFont(captionFont);
    // The style sheet is built from the current palette; `changeEvent` rebuilds it when the
    // palette changes.
    columns->setStyleSheet(headerStyleSheet(palette()));
    // The name column keeps `nameColumnWidth`; the value column takes the rest.
    columns->setSectionResizeMode(0, QHeaderView::Fixed);
    columns->resizeSection(0, nameColumnWidth);
    columns->setStretchLastSection(true);

    // Both a row changing height and the header's geometry changing schedule a height update.
    heightUpdate_->watch(verticalHeader(), &QHeaderView::sectionResized);
    heightUpdate_->watch(verticalHeader(), &QHeaderView::geometriesChanged);
    // Raising the outline puts it above the viewport and headers, which were created before it.
    outline_->raise();
    // This sets the first height directly, before any watched signal has fired.
    updateHeight();
}

HeadersTableView::~HeadersTableView() = default;

int HeadersTableView::bodyHeight() const {
    // Example: three rows of 30 px give a length of 90, which is clamped up to 200.
    return std::clamp(verticalHeader()->length(), minimumBodyHeight, maximumBodyHeight);
}

void HeadersTableView::updateHeight() {
    // The widget is as tall as the column titles plus the body, so the table scrolls inside only
    // past `maximumBodyHeight`.
    setFixedHeight(horizontalHeader()->sizeHint().height() + bodyHeight());
}

void HeadersTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The column titles take the secondary colour of the window the table sits in.
    if (event->type() == QEvent::PaletteChange)
        horizontalHeader()->setStyleSheet(headerStyleSheet(palette()));
}

void HeadersTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Presses with other buttons, and presses outside any cell, get the default handling.
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // A press on an open editor reaches it directly; this one is on a cell without one yet.
    setCurrentIndex(index);
    // `setCurrentIndex` may already have opened the editor through the `CurrentChanged` trigger;
    // this check avoids asking for a second one.
    if (!indexWidget(index))
        edit(index);
    // Only an editor that is a scroll area is given the drag; any other editor leaves the press to
    // the table.
    auto* editor = qobject_cast<QAbstractScrollArea*>(indexWidget(index));
    if (!editor) {
        QTableView::mousePressEvent(event);
        return;
    }
    editor->setFocus(Qt::MouseFocusReason);
    // `dragTarget_` is a QPointer, so it becomes null if the editor is destroyed during the drag,
    // and later moves then fall back to the table.
    dragTarget_ = editor->viewport();
    forwardToEditor(event);
}

void HeadersTableView::mouseMoveEvent(QMouseEvent* event) {
    if (dragTarget_) {
        forwardToEditor(event);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void HeadersTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragTarget_) {
        forwardToEditor(event);
        dragTarget_.clear();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void HeadersTableView::forwardToEditor(QMouseEvent* event) {
    // The position is mapped from the table's viewport into the editor's viewport; the scene and
    // global positions are passed on unchanged.
    const QPointF local = dragTarget_->mapFrom(viewport(), event->position());
    QMouseEvent forwarded(event->type(), local, event->scenePosition(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(dragTarget_, &forwarded);
    // Accepting the original event stops any further handling of it by the table.
    event->accept();
}

void HeadersTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The outline is resized to cover the whole view and raised again to stay on top.
    outline_->setGeometry(rect());
    outline_->raise();
    // Another width wraps the rows anew.
    if (event->size().width() != event->oldSize().width())
        heightUpdate_->schedule();
}

void HeadersTableView::wheelEvent(QWheelEvent* event) {
    // When the inner scroll bar should take the wheel, the table scrolls. Otherwise the ignored
    // event passes to the parent, which scrolls the detail column.
    if (wheelScrollsInside(*verticalScrollBar(), *event)) {
        QTableView::wheelEvent(event);
        return;
    }
    event->ignore();
}

} // namespace postlark

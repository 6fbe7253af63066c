// HeadersTableDelegate.cpp - paints and sizes the cells of the headers table, and opens its text editor.
#include "viewer/headers/HeadersTableDelegate.hpp"

#include "viewer/text/DisplayLines.hpp"
#include "viewer/headers/HeadersTableModel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QAbstractItemView>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <cmath>

namespace postlark {

namespace {

// Breaks at word boundaries first, and inside a run with no break opportunity only when that run
// alone is wider than the line.
QTextOption wrapOption() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

/// Lays out each line of `text` at `width`, calling `line` for every laid-out line with its top.
template <class LineAction>
qreal layOut(const QString& text, const QFont& font, qreal width, LineAction&& action) {
    const QTextOption option = wrapOption();
    const QFontMetricsF metrics(font);
    qreal y = 0;
    // Using <= lets a trailing LF yield one more empty line: "a\n" lays out "a" and then adds a
    // line spacing. Empty text also gives one line spacing, so a cell's height is never 0.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end == start) {
            y += metrics.lineSpacing(); // an empty line keeps its height
        } else {
            QTextLayout layout(text.mid(start, end - start), font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // Each line sits at 0 within its own layout; y carries the running offset across
                // lines and paragraphs.
                line.setPosition(QPointF(0, 0));
                action(line, y);
                y += line.height();
            }
            layout.endLayout();
        }
        // Skips past the LF; after the last line start exceeds the size and the loop ends.
        start = end + 1;
    }
    return y;
}

/// The cell editor: the same text, font and margins as the painted cell, read-only and selectable.
class HeaderCellEditor final : public QPlainTextEdit {
public:
    explicit HeaderCellEditor(QWidget* parent) : QPlainTextEdit(parent) {
        WrappingLabel::makeReadOnlyText(this, 0);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The margins match the padding that paint uses, so the editor's text lies where the
        // painted text was; like the cell, it has none at the bottom.
        setViewportMargins(HeadersTableDelegate::horizontalPadding, HeadersTableDelegate::verticalPadding,
                           HeadersTableDelegate::horizontalPadding, 0);
        setAccessibleName(tr("Header text"));
    }

    // The continuations record where DisplayLines inserted breaks into the stored text; the view
    // shows the display form, and the description is capped at displayLimit.
    void showText(const QString& original, const QString& display) {
        original_ = original;
        DisplayLines lines = DisplayLines::of(original);
        continuations_ = std::move(lines.continuations);
        setPlainText(display);
        setAccessibleDescription(original.left(WrappingLabel::displayLimit));
    }

protected:
    // Copying maps the selection back through the continuations, so inserted breaks are not
    // copied.
    QMimeData* createMimeDataFromSelection() const override {
        DisplayLines lines;
        lines.continuations = continuations_;
        auto* data = new QMimeData;
        data->setText(lines.selectedOriginal(textCursor()));
        return data;
    }

private:
    QString original_;
    std::set<int> continuations_;
};

} // namespace

HeadersTableDelegate::HeadersTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QFont HeadersTableDelegate::nameFont() {
    // Monospaced at the callout pixel size, medium weight.
    return TextStyles::monospacedFont(TextStyles::pixelSize(TextStyles::Style::callout), QFont::Medium);
}

QFont HeadersTableDelegate::valueFont() {
    return TextStyles::font(TextStyles::Style::callout);
}

qreal HeadersTableDelegate::textHeight(const QString& displayText, const QFont& font, qreal width) {
    // The action is a no-op, so only the summed line heights are returned; the width is at least
    // 1.
    return layOut(displayText, font, std::max<qreal>(1, width), [](const QTextLine&, qreal) {});
}

void HeadersTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    const QRect cell = option.rect;
    if (index.row() % 2 == 1) {
        // At the 0.3 opacity of the original the stripe was 3 levels lighter than the table (54 and 57
        // of 255), too little to follow a row: a full stripe of gray 25 is 10 lighter.
        painter->fillRect(cell, WindowPalette::gray25());
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // A cell with an open editor skips its text so it is not drawn under the editor; the stripe
    // and the dividers are still painted.
    const bool editing = view && view->indexWidget(index);
    if (!editing) {
        const QString text = index.data(HeadersTableModel::displayLinesRole).toString();
        const QFont font = fontFor(index.column());
        // The text is inset 16 px at the sides and 12 px at the top, with no inset at the bottom;
        // sizeHint adds the same padding.
        const QRectF area = QRectF(cell).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, 0);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setClipRect(cell);
        const qreal clipBottom = option.rect.bottom();
        layOut(text, font, std::max<qreal>(1, area.width()), [&](QTextLine& line, qreal y) {
            // Lines that start below the cell are skipped; the clip still cuts a line that is
            // partly visible.
            if (area.top() + y > clipBottom)
                return;
            line.draw(painter, QPointF(area.left(), area.top() + y));
        });
        painter->setClipping(false);
    }
    painter->setPen(QPen(WindowPalette::gray28(), 1));
    // The right divider is drawn only for the name column, and the bottom divider for every row
    // but the last.
    if (index.column() == 0)
        painter->drawLine(cell.topRight(), cell.bottomRight());
    if (index.model() && index.row() + 1 < index.model()->rowCount())
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

QSize HeadersTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width();
    // Assumes two columns: row 3, column 1 is slot 7. The cache grows on demand and a slot is
    // recomputed only when the cell width changes.
    const std::size_t slot =
        static_cast<std::size_t>(index.row()) * 2 + static_cast<std::size_t>(index.column());
    if (cache_.size() <= slot)
        cache_.resize(slot + 1);
    CachedHeight& cached = cache_[slot];
    if (cached.width != width) {
        const QString text = index.data(HeadersTableModel::displayLinesRole).toString();
        const qreal height = textHeight(text, fontFor(index.column()), width - 2 * horizontalPadding);
        // Ceil of the text height plus 12 px top and bottom plus 1 px for the divider: 37.2 gives
        // 38 + 24 + 1 = 63.
        cached = {width, static_cast<int>(std::ceil(height)) + 2 * verticalPadding + 1};
    }
    return {width, cached.height};
}

QWidget* HeadersTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    auto* editor = new HeaderCellEditor(parent);
    // A fresh editor per open, in the cell's font; setEditorData fills it.
    editor->setFont(fontFor(index.column()));
    // The text in the colour the cell paints it in: the editor stands in for the cell.
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, option.palette.color(QPalette::Text));
    editor->setPalette(colours);
    return editor;
}

void HeadersTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* cell = dynamic_cast<HeaderCellEditor*>(editor))
        cell->showText(index.data(Qt::DisplayRole).toString(),
                       index.data(HeadersTableModel::displayLinesRole).toString());
}

void HeadersTableDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Read-only: nothing goes back into the model.
}

void HeadersTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    // Leave the dividers visible around the editor.
    QRect area = option.rect.adjusted(0, 0, index.column() == 0 ? -1 : 0, -1);
    // The editor is 1 px shorter and, in the name column, 1 px narrower.
    editor->setGeometry(area);
}

} // namespace postlark

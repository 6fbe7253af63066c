// FlowLayout.hpp - places items left to right and wraps them into lines, like words.
#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace postlark {

/// Lays out items in their order, left to right, starting a new line when the next item would end
/// past the width. An item that ends exactly at the width stays on its line; the first item of a
/// line never wraps, so an item wider than the width sits alone and sticks out. Items keep their
/// ideal sizes and line up at their tops; there is no spacing after the last line.
///
/// `arrange` is pure and serves the row painter, which lays out chips without widgets; the layout
/// itself (height for width) serves widget rows such as the viewer's tag editor, with the items'
/// size hints as ideal sizes and the contents margins around the arrangement.
///
/// Threading: `arrange` any thread; the layout main thread. Ownership: the layout owns its items
/// (QLayoutItem), as every QLayout does. Errors: none.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    struct Arrangement {
        /// Each item's top-left corner, relative to the arrangement's.
        std::vector<QPointF> positions;
        /// The width is the smaller of the given width and the widest line.
        QSizeF size;
    };

    /// The arrangement of items of `sizes` in `width` (positive infinity: one line).
    static Arrangement arrange(qreal width, const std::vector<QSizeF>& sizes, qreal spacing,
                               qreal lineSpacing);

    explicit FlowLayout(QWidget* parent = nullptr, qreal spacing = 4, qreal lineSpacing = 4);
    ~FlowLayout() override;

    qreal horizontalSpacing() const { return spacing_; }
    qreal lineSpacing() const { return lineSpacing_; }
    void setSpacings(qreal spacing, qreal lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// The visible items and their size hints.
    std::vector<QSizeF> itemSizes(QList<QLayoutItem*>* visible) const;

    QList<QLayoutItem*> items_;
    qreal spacing_;
    qreal lineSpacing_;
};

} // namespace postlark

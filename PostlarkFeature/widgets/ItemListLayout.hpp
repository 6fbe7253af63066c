// ItemListLayout.hpp - a layout that keeps its items in the order they were added; subclasses place them.
#pragma once

#include <QLayout>
#include <QList>

namespace postlark {

/// The item bookkeeping every hand-written layout of the window needs: items in the order added,
/// owned and deleted with the layout. A subclass gives the sizes and `setGeometry`.
///
/// Threading: main thread. Ownership: owns its layout items, as every QLayout. Errors: none; an
/// index out of range gives no item.
class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

private:
    QList<QLayoutItem*> items_;
};

} // namespace postlark

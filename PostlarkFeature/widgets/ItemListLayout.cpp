// ItemListLayout.cpp - a layout that keeps its items in the order they were added; subclasses place them.
#include "widgets/ItemListLayout.hpp"

namespace postlark {

ItemListLayout::~ItemListLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ItemListLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int ItemListLayout::count() const {
    return int(items_.size());
}

QLayoutItem* ItemListLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

} // namespace postlark

// SideBySideLayout.hpp - two items side by side where there is room, else one above the other.
#pragma once

#include "widgets/ItemListLayout.hpp"

namespace postlark {

/// Two items: a leading one kept at its ideal size and a trailing one whose height follows its
/// width (a column of wrapping texts). Side by side when the trailing item gets at least
/// `trailingMinimum` (and its own minimum) beside the leading one: the leading item centred
/// vertically, `spacing` between them and `trailingGap` kept free after the trailing one. Otherwise
/// the leading item at the top left and the trailing one `stackedSpacing` below it at the full
/// width, so the pair never needs more width than the wider of the two alone.
///
/// Threading: main thread. Ownership: owns its layout items, as every QLayout. Errors: none; items
/// after the second are laid out nowhere.
class SideBySideLayout final : public ItemListLayout {
    Q_OBJECT

public:
    struct Spacings {
        int spacing = 0;
        int trailingGap = 0;
        int stackedSpacing = 0;
        int trailingMinimum = 0;
    };

    explicit SideBySideLayout(Spacings spacings, QWidget* parent = nullptr);

    /// Whether the items stand side by side at `width` (the layout's whole width, margins included).
    bool isSideBySide(int width) const;

    /// Adds `layout` as the next item, owned by this one.
    void addLayout(QLayout* layout);

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QLayoutItem* leading() const { return itemAt(0); }
    QLayoutItem* trailing() const { return itemAt(1); }
    QSize leadingSize() const;
    int trailingHeight(int width) const;

    Spacings spacings_;
};

} // namespace postlark

// ModeBarLayout.hpp - the mode bar's two arrangements: one row when it fits, else two.
#pragma once

#include "widgets/ItemListLayout.hpp"

namespace postlark {

/// Three widgets: the mode picker, the width picker (hidden outside HTML mode, then taking no
/// space) and the Save menu. One row (12 px apart, the Save menu at the trailing edge after at
/// least 12 px) when its ideal width fits; else the mode picker alone, and 10 px below it the
/// width picker and the Save menu. Items keep their ideal sizes and are centred vertically in a row.
///
/// Threading: main thread. Ownership: owns its layout items, as every QLayout. Errors: none.
class ModeBarLayout : public ItemListLayout {
    Q_OBJECT

public:
    static constexpr int spacingInRow = 12;
    static constexpr int spacingBetweenRows = 10;

    explicit ModeBarLayout(QWidget* parent = nullptr);

    /// Whether `width` puts everything on one row.
    bool fitsOneRow(int width) const;
    int oneRowWidth() const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Size hint of the item at `index`, empty when it is hidden or absent.
    QSize hintAt(int index) const;
    int rowHeight(std::initializer_list<int> indexes) const;
};

} // namespace postlark

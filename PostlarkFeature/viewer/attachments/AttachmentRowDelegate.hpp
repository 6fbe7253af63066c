// AttachmentRowDelegate.hpp - paints and sizes the rows of the attachments list.
#pragma once

#include <QAbstractItemDelegate>
#include <QSize>

#include <optional>
#include <utility>
#include <vector>

namespace postlark {

class AttachmentListModel;

/// Paints one attachment row of an `AttachmentListModel` without a widget per row: on a rounded
/// gray card, the symbol for the MIME type, the file name (wrapped, at most 64 lines) over
/// "<MIME type as stored> • <size>", and the buttons "Preview" and "Reveal" at the trailing edge,
/// drawn by the style as push buttons; a 2-pixel accent outline while the row is the focused list's
/// current row. Rows are `rowGap` apart (the gap belongs to the row above; the last has none).
///
/// The buttons are pictures: the list view hits them (`buttonAt`) and tells which one is held down
/// (`setPressedButton`). A row's height follows the list's width; heights are cached per row for one
/// width, and a name that fits one line is measured without a text layout, so measuring tens of
/// thousands of rows stays cheap.
///
/// Threading: main thread. Ownership: a QObject child of its view; reads the model it is given in
/// the constructor, which must outlive it. Errors: none.
class AttachmentRowDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int spacing = 12;
    static constexpr int iconSize = 18;
    static constexpr int rowGap = 12;
    static constexpr qreal cornerRadius = 10;

    enum class Button { preview, reveal };
    /// A button of one row: the row and the button.
    using RowButton = std::pair<int, Button>;

    explicit AttachmentRowDelegate(const AttachmentListModel& model, QObject* parent = nullptr);

    /// The button's label and tooltip.
    static QString label(Button button);
    static QString toolTip(Button button);

    /// The card of a row whose item rectangle is `itemRect`: the item less the gap below it.
    QRect cardRect(const QRect& itemRect, int row) const;
    /// Where `button` stands on a card, for `widget`'s style and font.
    QRect buttonRect(const QRect& card, Button button, const QWidget* widget) const;
    /// The button at `position` on a card; nothing between and beside them.
    std::optional<Button> buttonAt(const QRect& card, const QPoint& position, const QWidget* widget) const;

    /// The button drawn held down: `button` of `row`, or none.
    void setPressedButton(std::optional<RowButton> pressed) { pressed_ = pressed; }
    /// The height of a row whose name takes one line, gap included: no row is lower.
    int minimumRowHeight(const QWidget* widget) const;
    /// Forgets the measured heights and button sizes (new rows, another font or style).
    void clearCache();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    /// The height for the width of the list's viewport (`option.widget`).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct CachedHeight {
        int width = -1;
        int height = 0;
    };

    QSize buttonSize(Button button, const QWidget* widget) const;
    int buttonsWidth(const QWidget* widget) const;
    int textWidth(int cardWidth, const QWidget* widget) const;
    int cardHeight(int row, int cardWidth, const QWidget* widget) const;
    int oneLineHeight() const;
    /// A card's height for a name `nameHeight` high.
    int cardHeightFor(int nameHeight, const QWidget* widget) const;
    void paintButton(QPainter* painter, const QRect& card, Button button, int row,
                     const QWidget* widget) const;

    const AttachmentListModel& model_;
    std::optional<RowButton> pressed_;
    mutable std::vector<CachedHeight> heights_;
    mutable std::optional<QSize> buttonSizes_[2];
    mutable int oneLineHeight_ = -1;
};

} // namespace postlark

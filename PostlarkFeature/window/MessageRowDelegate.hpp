// MessageRowDelegate.hpp - paints the message list's rows and gives their one shared height.
#pragma once

#include "model/UUID.hpp"

#include <QAbstractItemDelegate>
#include <QFont>

#include <functional>

namespace postlark {

/// Paints one message row from the model's `MessageRole` and `PreviewTextRole`, without a widget per
/// row and without rich text: the sender, the Trash badge and the relative date on one line
/// (`Qt::TextSingleLine`, elided, so a line break decoded from a header never breaks the slot), the
/// unread dot, the subject in at most two lines and the paperclip, the preview in at most three
/// lines (the last one cut with "…"), the first three tag chips and a count chip through
/// `FlowLayout::arrange`, and a divider. A selected row, as `isRowSelected` decides, sits on an
/// accent rectangle with corners of radius 8 and draws its texts white; this is the only highlight
/// (the view's own selection state is ignored).
///
/// Every row has the same height (the list uses uniform item sizes): room for a one-line header, two
/// subject lines, three preview lines and, while any listed message has tags, the tag lines the
/// widest possible chip set takes at the row's width.
///
/// Threading: main thread. Ownership: none; the selection test is the caller's. Errors: none.
class MessageRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    using SelectionTest = std::function<bool(const UUID&)>;

    /// Distances in logical pixels.
    static constexpr int outerVertical = 2;
    static constexpr int outerHorizontal = 6;
    static constexpr int paddingVertical = 6;
    static constexpr int paddingHorizontal = 12;
    static constexpr int highlightRadius = 8;

    explicit MessageRowDelegate(SelectionTest isRowSelected, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    /// The shared row height; the width is left to the view (rows span its viewport).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The row height for the view font `font` and rows `rowWidth` wide, with or without room for
    /// tag lines.
    static int rowHeight(const QFont& font, int rowWidth, bool withTagLines);

private:
    SelectionTest isRowSelected_;
};

} // namespace postlark

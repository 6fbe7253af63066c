// MessageRowDelegate.hpp - paints the message list's rows and gives their one shared height.
#pragma once

#include "model/UUID.hpp"
#include "window/MessageListModel.hpp"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QFont>
#include <QPersistentModelIndex>

#include <functional>
#include <optional>

namespace postlark {

class ClampedText;

/// Paints one message row from the model's `MessageRole` and `PreviewTextRole`, without a widget per
/// row and without rich text: the sender, the Trash badge and the relative date on one line
/// (`Qt::TextSingleLine`, elided, so a line break decoded from a header never breaks the slot), the
/// unread dot, the subject in at most two lines and the paperclip, the preview in at most three
/// lines (the last one cut with "…"), the first three tag chips and a count chip through
/// `FlowLayout::arrange`, and a divider. A selected row, as `isRowSelected` decides, sits on an
/// accent rectangle with corners of radius 8 and draws its texts white; this is the only highlight
/// (the view's own selection state is ignored).
///
/// While the pointer is over a row (`QStyle::State_MouseOver`, so the view's viewport needs
/// `Qt::WA_Hover`), two buttons stand on it: at the leading edge the read-state toggle ("Read" with
/// "envelope.open", or "Unread" with "envelope.badge", on the accent colour) and at the trailing
/// edge the deletion ("Trash" with "trash", or "Delete" with "trash.slash" for a message in the
/// Trash, on the destructive red), both on one strip of the row's own colour (the list's
/// `paletteGray19`, or the accent of a selected row) across the row, grown to every text line the
/// buttons' height touches: those lines are hidden whole, so no piece of text shows between, beside,
/// above or below the buttons. A left press on one emits `rowButtonClicked` for that row's
/// message at once; the press, the double click and the release over a button are taken
/// (`editorEvent` returns true), so the view neither selects on the press nor applies a deferred
/// selection on the release, and the selection stays as it was. The button's label is its tooltip.
///
/// Every row has the same height (the list uses uniform item sizes): room for a one-line header, two
/// subject lines, three preview lines and, while any listed message has tags, the tag lines the
/// widest possible chip set takes at the row's width.
///
/// The wrapped subject and preview of the rows painted lately are kept, by text, font, width and line
/// limit: repaints at an unchanged width (the window resized around the list, a hover, a selection)
/// lay out no text again.
///
/// Threading: main thread. Ownership: none; the selection test is the caller's. Errors: none.
class MessageRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    using SelectionTest = std::function<bool(const UUID&)>;
    /// The two hover buttons of a row.
    enum class RowButton { readState, trash };
    Q_ENUM(RowButton)

    /// Distances in logical pixels.
    static constexpr int outerVertical = 2;
    static constexpr int outerHorizontal = 6;
    static constexpr int paddingVertical = 6;
    static constexpr int paddingHorizontal = 12;
    static constexpr int highlightRadius = 8;

    explicit MessageRowDelegate(SelectionTest isRowSelected, QObject* parent = nullptr);
    ~MessageRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    /// The shared row height; the width is left to the view (rows span its viewport).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// The button's label and symbol for `message` as the row shows it.
    static QString buttonLabel(const EmailMessage& message, RowButton button);
    static QString buttonSymbol(const EmailMessage& message, RowButton button);
    /// Where the button stands on a row at `rowRect` drawn in `font`.
    static QRect buttonRect(const QRect& rowRect, const QFont& font, RowButton button);
    /// The button at `position` on a row at `rowRect`; nothing between and beside them.
    static std::optional<RowButton> buttonAt(const QRect& rowRect, const QFont& font,
                                             const QPointF& position);
    /// Whether a press on a button is held (the view then ignores the drag that follows).
    bool holdsButtonPress() const { return pressedRow_.isValid(); }

    /// The row height for the view font `font` and rows `rowWidth` wide, with or without room for
    /// tag lines.
    static int rowHeight(const QFont& font, int rowWidth, bool withTagLines);

signals:
    /// A hover button was pressed on the row of `message` (the record as the row showed it).
    void rowButtonClicked(postlark::MessagePtr message, postlark::MessageRowDelegate::RowButton button);

private:
    /// What a wrapped text was laid out for.
    struct LayoutKey {
        QString text;
        QFont font;
        qreal width;
        int maxLines;

        bool operator==(const LayoutKey&) const = default;
        friend size_t qHash(const LayoutKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
        }
    };
    /// More than the rows a tall window shows, two texts each.
    static constexpr qsizetype layoutCacheSize = 256;

    /// `text` wrapped as asked, from the cache when it holds it. The reference holds until the
    /// next call but one.
    const ClampedText& clamped(const QString& text, const QFont& font, qreal width, int maxLines) const;
    void paintButton(QPainter* painter, const QRect& rowRect, const QFont& font, const EmailMessage& message,
                     RowButton button, bool onAccent) const;

    /// The last height given, with what it was computed for: every layout asks again.
    struct RowHeight {
        QFont font;
        int width = -1;
        bool withTags = false;
        int height = 0;
    };

    SelectionTest isRowSelected_;
    mutable RowHeight lastRowHeight_;
    /// The row whose button took the last press, until the release.
    QPersistentModelIndex pressedRow_;
    mutable QCache<LayoutKey, ClampedText> layouts_;
};

} // namespace postlark

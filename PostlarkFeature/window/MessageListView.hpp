// MessageListView.hpp - the scrolling list of message rows with multi-selection.
#pragma once

#include "model/UUID.hpp"

#include <QListView>
#include <QPersistentModelIndex>

#include <optional>

namespace postlark {

/// A QListView for `MessageListModel` rows painted by `MessageRowDelegate`: extended selection, one
/// shared row height (uniform item sizes, recomputed when the width, the font or the room for tags
/// changes), no frame, separators or background of its own (the column's grey shows through).
///
/// The pointer's row is tracked (`Qt::WA_Hover` on the viewport) so the delegate can show its
/// hover buttons; a drag that starts on one of them selects nothing. A secondary click and the
/// keyboard's menu requests (the Menu key, Shift+F10) never change the selection or the current
/// row: they ask for the row menu through `rowMenuRequested`, the keyboard for the current row.
///
/// A model reset loses the current row, the selection and the scroll position. The view puts the
/// current row back (without touching the selection) and scrolls so that the message that was at
/// the top stays there, when both are still listed; the selection is the selection sync's to
/// restore from the view model. A layout change keeps the current row itself; the message at the
/// top stays there when it is still listed. Rows inserted while the current row is in view never
/// push it out: a list at its top stays there while the current row still shows (so arrivals show
/// whole), and otherwise the view scrolls as little as it takes to keep the current row shown.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the model and the delegate
/// are set by the owner. Errors: none.
class MessageListView : public QListView {
    Q_OBJECT

public:
    explicit MessageListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    /// The id of the message in `row`; nothing for a row that does not exist.
    std::optional<UUID> idAt(int row) const;
    /// Recomputes the shared row height and lays the rows out again when it changed.
    void updateRowHeight();
    int rowHeight() const { return rowHeight_; }

signals:
    /// The row menu is wanted for `row` at `globalPosition`.
    void rowMenuRequested(int row, QPoint globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rememberPosition();
    void restorePosition();
    void rememberAnchor();
    void restoreAnchor();
    void rememberCurrentInView();
    void keepCurrentInView();
    /// Scrolls so that `row` starts `offset` pixels below the viewport's top.
    void scrollToAnchor(int row, int offset);
    void requestMenuForCurrentRow();

    int rowHeight_ = 0;
    std::optional<UUID> currentBeforeReset_;
    /// The current row was in view, and the list at its top, when rows began to be inserted.
    bool currentWasInView_ = false;
    bool wasAtTop_ = false;
    std::optional<UUID> anchorBeforeReset_;
    int anchorOffset_ = 0;
    /// The first visible row across a layout change.
    QPersistentModelIndex layoutAnchor_;
};

} // namespace postlark

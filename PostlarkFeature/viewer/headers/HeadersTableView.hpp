// HeadersTableView.hpp - the headers mode: every header field of a message in a two-column table.
#pragma once

#include "model/HeaderMap.hpp"

#include <QPointer>
#include <QTableView>

#include <string>

namespace postlark {

class HeadersTableDelegate;
class HeadersTableModel;
class RebuildScheduler;

/// A table of the message's header fields (`HeadersTableModel`, sorted by name), names in a
/// 200-pixel column, values in the rest, under a fixed column-header row ("Header", "Value"), on
/// the column's dark background inside a rounded outline. The body is at least `minimumBodyHeight`
/// tall and as tall as all its rows, so the detail column's scroll bar is the only one beside it
/// (only past `maximumBodyHeight`, far beyond any real message, does the table scroll inside); rows
/// wrap their text (`HeadersTableDelegate`). Pressing on a cell opens a read-only text editor over it
/// and hands it the press and the rest of the drag, so one drag selects part of the text, which
/// Copy takes; nothing can be changed. Cells are never drawn selected, so the text selection shows
/// on the cell's own background.
///
/// Threading: main thread. Ownership: owns its model and delegate; a QObject child of its parent.
/// Errors: none.
class HeadersTableView final : public QTableView {
    Q_OBJECT

public:
    static constexpr int nameColumnWidth = 200;
    static constexpr int minimumBodyHeight = 200;
    /// Well below the largest height a widget may have, with room for the rest of the column.
    static constexpr int maximumBodyHeight = 8'000'000;
    static constexpr int cornerRadius = 12;

    explicit HeadersTableView(const HeaderMap& headers, QWidget* parent = nullptr);
    ~HeadersTableView() override;

    HeadersTableModel* headersModel() const { return model_; }

    /// The body height wanted for the rows laid out now: their total, at least `minimumBodyHeight`,
    /// at most `maximumBodyHeight`.
    int bodyHeight() const;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateHeight();
    /// Sends a mouse event of the table's viewport to the editor that the press opened.
    void forwardToEditor(QMouseEvent* event);

    HeadersTableModel* model_;
    HeadersTableDelegate* delegate_;
    QWidget* outline_;
    /// A relayout resizes every row: one height update after the burst.
    RebuildScheduler* heightUpdate_;
    /// The viewport of the cell editor that the current press opened, while the drag lasts.
    QPointer<QWidget> dragTarget_;
};

} // namespace postlark

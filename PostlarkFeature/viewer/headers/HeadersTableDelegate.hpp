// HeadersTableDelegate.hpp - paints and sizes the cells of the headers table, and opens its text editor.
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <vector>

namespace postlark {

/// Paints a header name (monospaced, medium) or value (regular) wrapped at word boundaries or,
/// inside a run without spaces (a DKIM signature), anywhere, so the column never widens; every
/// second row striped, a divider below every row but the last and one right of the name column.
/// Rows are as tall as their taller cell. A click opens a read-only, frameless text editor over the
/// cell that looks like it, so part of a text can be selected and copied (what is copied is the
/// stored text, without the breaks added to very long runs).
///
/// Threading: main thread. Ownership: a QObject child of its view; heights are cached per cell and
/// width. Errors: none.
class HeadersTableDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 12;

    explicit HeadersTableDelegate(QObject* parent = nullptr);

    static QFont nameFont();
    static QFont valueFont();
    static QFont fontFor(int column) { return column == 0 ? nameFont() : valueFont(); }

    /// The height of `displayText` (lines separated by LF) laid out at `width` in `font`.
    static qreal textHeight(const QString& displayText, const QFont& font, qreal width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// Forgets the cached heights (after a model reset).
    void clearCache() { cache_.clear(); }

private:
    struct CachedHeight {
        int width = -1;
        int height = 0;
    };
    mutable std::vector<CachedHeight> cache_; // two entries per row
};

} // namespace postlark

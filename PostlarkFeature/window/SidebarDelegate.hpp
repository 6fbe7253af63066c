// SidebarDelegate.hpp - paints the mailbox sidebar's rows: mailboxes, the "Tags" header and tags.
#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>

namespace postlark {

/// Paints a `SidebarModel` row without a widget per row. A mailbox or tag row: its symbol in a
/// 16-pixel frame, 12 pixels, the name in the headline style on one line cut at the tail, at least 8
/// pixels, then the count pill at the trailing edge. The pill is a capsule of one or two segments in
/// the bold caption style: the unread count white on blue (mailboxes with unread mail only), then
/// the total in the label colour on the system grey at the row's `TotalOpacityRole`, outlined by a
/// half-pixel black line at opacity 0.08. Where the pill at full counts would leave the name fewer
/// than `keptNameCharacters` characters, counts of 1000 and more are abbreviated ("33K", "100K";
/// `compactCount`). The header row shows "Tags" in the secondary colour.
/// A selected row sits on a rounded highlight (the accent colour while the window is active).
///
/// Every row has the same height, so the list can use uniform item sizes.
///
/// Threading: main thread. Ownership: none. Errors: none; a row without data paints nothing.
class SidebarDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    /// Distances in logical pixels.
    static constexpr int outerHorizontal = 8;
    static constexpr int paddingHorizontal = 8;
    static constexpr int paddingVertical = 6;
    static constexpr int symbolFrame = 16;
    static constexpr int symbolSize = 14;
    static constexpr int spacing = 12;
    static constexpr int minimumPillGap = 8;
    static constexpr int highlightRadius = 6;

    /// The characters of a name that stay before "…" however many messages a mailbox holds.
    static constexpr int keptNameCharacters = 4;

    /// The unread segment's blue.
    static QColor unreadColour();
    /// `count` as the pill shows it where room is short: below 1000 as it is, then thousands and
    /// millions cut (never rounded up) to two significant digits at least: 1234 "1.2K", 33334 "33K",
    /// 100000 "100K", 2500000 "2.5M".
    static QString compactCount(qint64 count);
    /// Whether a row `rowWidth` wide abbreviates the counts beside `name` (shown in the headline
    /// style of `base`): only where the full counts would leave it less than `keptNameWidth`.
    static bool abbreviatesCounts(const QString& name, qint64 unread, qint64 total, const QFont& base,
                                  int rowWidth);
    /// The width `name` keeps: its first `keptNameCharacters` characters and "…", or all of it when
    /// it is that short.
    static qreal keptNameWidth(const QString& name, const QFont& font);

    explicit SidebarDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The shared row height for the view font `font`.
    static int rowHeight(const QFont& font);
    /// The pill's font: the caption style of `base` in bold.
    static QFont pillFont(const QFont& base);
};

} // namespace postlark

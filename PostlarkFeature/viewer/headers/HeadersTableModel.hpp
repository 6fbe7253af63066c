// HeadersTableModel.hpp - a message's header fields as a two-column table, sorted by name.
#pragma once

#include "model/HeaderMap.hpp"
#include "viewer/text/DisplayLines.hpp"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace postlark {

/// One row per header field: the name in column 0, the value in column 1. The rows are sorted once,
/// at construction, by a stable sort on the name's lower-case form (Unicode default mapping,
/// NFC, compared by code points), so names that differ only in letter case keep the order of the
/// map they came from. `Qt::DisplayRole` and `Qt::AccessibleTextRole` give a cell's text as a
/// one-line slot shows it (`PlainText::singleLine`: a line break decoded into a value or a direction
/// override in a display name neither breaks the cell nor reorders the address after it);
/// `displayLinesRole` gives that text cut into display lines (`DisplayLines`) for painting.
///
/// Threading: main thread. Ownership: owns copies of the texts. Errors: none; ill-formed UTF-8
/// shows as U+FFFD.
class HeadersTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int displayLinesRole = Qt::UserRole + 1;

    struct Row {
        QString name;
        QString value;
        DisplayLines nameLines;
        DisplayLines valueLines;
    };

    explicit HeadersTableModel(const HeaderMap& headers, QObject* parent = nullptr);

    /// The entries of `headers` in display order.
    static std::vector<std::pair<std::string, std::string>>
    sortedHeaders(const HeaderMap& headers);

    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Row> rows_;
};

} // namespace postlark

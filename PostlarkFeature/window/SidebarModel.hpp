// SidebarModel.hpp - the rows of the mailbox sidebar: mailboxes with their counts, then the tags.
#pragma once

#include "window/SidebarRow.hpp"

#include <QAbstractListModel>
#include <QHash>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace postlark {

class InboxViewModel;
class RebuildScheduler;

/// One row per mailbox of `InboxViewModel::mailboxes`, in that order; then, when the view model has
/// tag summaries, a "Tags" header row (neither selectable nor enabled, so the keyboard skips it) and
/// one row per `TagSummary` in the view model's order.
///
/// The rows are a snapshot: each mailbox's unread and total counts are worked out once per change of
/// `mailboxes` or of the tag counts (coalesced to one per event-loop turn), never in `data()`, so
/// painting and hovering never walk the messages; `messagePasses` counts the walks. A new snapshot
/// with the same rows (kind and name) in the same order reports the changed rows; anything else
/// resets the model.
///
/// Mailbox rows can be dragged: their mime data (`mimeType`) holds this model's own key and the
/// mailbox names, so a drop can tell a drag of this list from anything else. The model moves and
/// removes nothing itself (no `moveRows`, no `removeRows`): the owner hands a drop to the view model.
///
/// Roles: `Qt::DisplayRole` the shown name ("Trash" for ".Trash", "Tags" for the header),
/// `Qt::AccessibleTextRole` the spoken row, and the `Role` values below.
///
/// Threading: main thread. Ownership: borrows the view model, which must outlive it. Errors: none.
class SidebarModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { mailbox, tagsHeader, tag };
    enum class SymbolTint { orange, secondary };
    enum Role {
        RowKindRole = Qt::UserRole + 1, ///< `RowKind` as int
        NameRole,                       ///< the mailbox or tag name as stored
        SymbolNameRole,                 ///< the row's symbol; none for the header
        SymbolTintRole,                 ///< `SymbolTint` as int
        UnreadCountRole,                ///< mailbox rows: unread messages
        TotalCountRole,                 ///< mailbox rows: messages; tag rows: the tag's count
        TotalOpacityRole,               ///< opacity of the grey behind the total
    };

    struct Row {
        RowKind kind = RowKind::mailbox;
        std::string name;
        std::int64_t unread = 0;
        std::int64_t total = 0;

        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr const char* mimeType = "application/x-postlark-sidebar-mailboxes";

    /// The Trash test of every sidebar choice: the name is ".Trash" exactly.
    static bool isTrash(const std::string& name);

    explicit SidebarModel(InboxViewModel& viewModel, QObject* parent = nullptr);
    ~SidebarModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

    const std::vector<Row>& rows() const { return rows_; }
    /// The mailbox rows come first: their number.
    int mailboxCount() const { return mailboxCount_; }
    /// The selection value of `row`; none for the header and rows that do not exist.
    std::optional<SidebarRow> selectionValue(int row) const;
    /// The row showing `value`; none when it is not listed.
    std::optional<int> rowOf(const SidebarRow& value) const;
    /// The mailbox names a drag of this model carries; none for foreign or malformed data.
    std::optional<std::vector<std::string>> draggedMailboxes(const QMimeData* data) const;

    /// Takes the view model's state now (a change waits for the next event-loop turn otherwise).
    void update();
    bool updatePending() const;
    /// How many times the messages were walked to count them.
    std::uint64_t messagePasses() const { return messagePasses_; }

private:
    std::vector<Row> snapshot();
    void reportChangedRows(const std::vector<Row>& before);

    InboxViewModel& viewModel_;
    RebuildScheduler* scheduler_;
    std::vector<Row> rows_;
    int mailboxCount_ = 0;
    QHash<SidebarRow, int> rowOf_;
    std::uint64_t messagePasses_ = 0;
    /// Tells this model's drags from others.
    QUuid dragKey_ = QUuid::createUuid();
};

} // namespace postlark

// MessageListModel.hpp - the rows of the message list: a snapshot of the messages the view model shows.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace postlark {

class InboxViewModel;
class MessageReader;
class RebuildScheduler;

/// Lets message ids key Qt's hashed containers.
inline std::size_t qHash(const UUID& id, std::size_t seed = 0) noexcept {
    return std::hash<UUID>()(id) ^ seed;
}

/// One row per message of `InboxViewModel::currentMessages`, in list order. The rows are a snapshot
/// of shared light records, taken once per change of the view model's list inputs (coalesced to
/// one per event-loop turn, so an operation that changes several inputs is seen once, finished),
/// never per `data()` call. A new snapshot is applied as the smallest change the views can keep
/// their state across: the same ids in the same order update the changed rows in place (opening a
/// message marks it read; a reset would lose the current row); a list that ends with the old one
/// inserts the new rows at the top (arrivals); a list of another mailbox or tag resets; any other
/// change within the same mailbox or tag (a search, the unread filter, messages removed) is one
/// layout change, so the current row, the selection and the hovered row follow their messages
/// without a reset's restoring (removing thousands of scattered rows one range at a time would
/// cost far more).
///
/// A message without a stored preview needs its bodies for the preview text. The model reads the
/// full record through the view model's `messageReader` on the shared task pool, a few at a time
/// and at most once per id while cached, keeps the text (bounded by `previewCacheCost` characters,
/// each text cut to `previewTextLimit`), and reports the row changed; painting never reads the disk.
///
/// Roles: `Qt::DisplayRole` and `Qt::AccessibleTextRole` give the row's spoken summary,
/// `MessageRole` the record, `PreviewTextRole` the preview (empty while it is being fetched).
///
/// Threading: main thread. Ownership: shares the records; borrows the view model, which must
/// outlive it. Errors: none; a preview that cannot be read shows as "No preview available".
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { MessageRole = Qt::UserRole + 1, PreviewTextRole };

    /// Preview texts are cut here: three lines of the widest window hold far less.
    static constexpr qsizetype previewTextLimit = 4000;
    /// The preview cache's bound, in characters.
    static constexpr qsizetype previewCacheCost = 2'000'000;
    /// Full records read at the same time for previews.
    static constexpr std::size_t concurrentPreviewReads = 4;
    /// Preview reads waiting beyond this are forgotten (the oldest first) and asked again when
    /// their rows are painted again.
    static constexpr std::size_t waitingPreviewReads = 256;

    explicit MessageListModel(InboxViewModel& viewModel, QObject* parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<MessagePtr>& messages() const { return messages_; }
    /// The row of the message with `id`; nothing when it is not listed.
    std::optional<int> row(const UUID& id) const;
    /// The rows of the listed messages among `ids`, ascending.
    std::vector<int> rows(const std::set<UUID>& ids) const;
    /// Whether some listed message has tags (the rows then keep room for a tag line).
    bool anyTagged() const { return anyTagged_; }
    /// Whether a change of the view model's list waits for the next event-loop turn.
    bool snapshotPending() const;

    /// The preview text of the row's message; for one that needs its bodies, the cached text, or ""
    /// while the full record is being read.
    QString previewText(int row) const;

signals:
    /// After every snapshot taken, changed or not; the rows are then current.
    void snapshotTaken();

private:
    void applySnapshot();
    /// The old rows and the new list have the same ids in the same order: report the rows whose
    /// record changed.
    void updateInPlace(std::vector<MessagePtr> next);
    void insertAtTop(std::vector<MessagePtr> next, std::vector<UUID> nextIDs);
    void resetTo(std::vector<MessagePtr> next, std::vector<UUID> nextIDs);
    /// Within one scope (a filter changed, messages came or went): the rows change as one layout
    /// change, the persistent indexes (current row, selection, hover) following their messages.
    void relayoutTo(std::vector<MessagePtr> next, std::vector<UUID> nextIDs);
    /// The rows in `next` (with ids `nextIDs`) of the messages at `indexes` (-1 for one no longer
    /// listed).
    std::vector<int> rowsAfterChange(const QModelIndexList& indexes, const std::vector<MessagePtr>& next,
                                     const std::vector<UUID>& nextIDs) const;
    /// The view model's list and its ids.
    void copyCurrentMessages(std::vector<MessagePtr>& messages, std::vector<UUID>& ids) const;
    /// Reports rows [first, last) changed where the record at that row differs from `before`.
    void reportChangedRecords(const std::vector<MessagePtr>& before, std::size_t offset);
    void requestPreview(const MessagePtr& message);
    void startPreviewReads();
    QCoro::Task<> readPreview(MessagePtr message);

    InboxViewModel& viewModel_;
    std::shared_ptr<const MessageReader> reader_;
    std::vector<MessagePtr> messages_;
    /// The ids of `messages_`, row by row: lookups and comparisons read them without touching the
    /// records, which lie all over the heap.
    std::vector<UUID> ids_;
    bool anyTagged_ = false;
    /// Coalesces the changes of one event-loop turn into one snapshot.
    RebuildScheduler* snapshots_ = nullptr;
    /// The mailbox or the tag changed since the last snapshot: a new list, not a changed one.
    bool scopeChanged_ = false;

    /// Makes `positionFromEnd_` list every row.
    void buildPositions() const;
    /// Forgets the positions after the rows changed other than at the top.
    void invalidatePositions();

    // Id to position counted from the last row, so rows inserted at the top leave every entry
    // valid. A change is mostly followed by a few lookups (the current row, the scroll anchor, the
    // focused message), which scan the rows; the table is built once lookups repeat.
    mutable QHash<UUID, std::size_t> positionFromEnd_;
    mutable bool positionsValid_ = false;
    mutable std::size_t lookupsSinceChange_ = 0;

    // Previews read from full records.
    QCache<UUID, QString> previews_;
    std::unordered_set<UUID> previewsRequested_;
    std::vector<MessagePtr> previewsWaiting_;
    std::size_t previewReadsRunning_ = 0;
};

} // namespace postlark

Q_DECLARE_METATYPE(postlark::MessagePtr)

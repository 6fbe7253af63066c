// MessageListModel.cpp - the rows of the message list: a snapshot of the messages the view model shows.
#include "window/MessageListModel.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageReader.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "text/CollapsedWhitespace.hpp"
#include "text/PlainTextFromHTML.hpp"
#include "window/MessageRowContent.hpp"
#include "widgets/RebuildScheduler.hpp"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace postlark {

namespace {

const MessageRowContent::PreviewTextFunctions& previewFunctions() {
    static const MessageRowContent::PreviewTextFunctions functions{&collapsedWhitespace, &plainTextFromHTML};
    return functions;
}

/// The preview of a message that has no stored one, from its bodies (read from the store when the
/// record is a light one). Runs on the task pool.
QString previewFromBodies(const MessageReader& reader, const MessagePtr& record) {
    MessagePtr source = record;
    if (!record->textBody && !record->htmlBody) {
        try {
            if (std::optional<FullMessage> full = reader.withBodies(*record))
                source = full->record();
        } catch (const std::exception&) {
            // Unreadable files leave the light record, which previews as "No preview available".
        }
    }
    QString text = MessageRowContent::previewText(*source, previewFunctions());
    if (text.size() > MessageListModel::previewTextLimit) {
        qsizetype cut = MessageListModel::previewTextLimit;
        if (text.at(cut).isLowSurrogate())
            --cut; // never split a surrogate pair
        text.truncate(cut);
    }
    return text;
}

/// Lookups after a change that scan the rows before the id table is built.
constexpr std::size_t scannedLookups = 4;

bool hasTags(const MessagePtr& message) {
    return !message->tags().empty();
}

/// Whether `old` ends `next` (and is not empty).
bool isSuffix(const std::vector<UUID>& old, const std::vector<UUID>& next) {
    return !old.empty() && old.size() <= next.size() &&
           std::equal(old.begin(), old.end(), next.end() - std::ptrdiff_t(old.size()));
}

} // namespace

MessageListModel::MessageListModel(InboxViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel), reader_(viewModel.messageReader()) {
    previews_.setMaxCost(previewCacheCost);
    snapshots_ = new RebuildScheduler(this, [this] { applySnapshot(); });
    // Every input of currentMessages.
    for (auto signal : {&InboxViewModel::mailboxesChanged, &InboxViewModel::selectedMailboxIDChanged,
                        &InboxViewModel::activeTagChanged, &InboxViewModel::searchTextChanged,
                        &InboxViewModel::filteredMessagesChanged, &InboxViewModel::showUnreadOnlyChanged,
                        &InboxViewModel::openedWhileUnreadOnlyChanged})
        snapshots_->watch(&viewModel_, signal);
    for (auto signal : {&InboxViewModel::selectedMailboxIDChanged, &InboxViewModel::activeTagChanged})
        connect(&viewModel_, signal, this, [this] { scopeChanged_ = true; });
    copyCurrentMessages(messages_, ids_);
    anyTagged_ = std::any_of(messages_.begin(), messages_.end(), hasTags);
}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessagePtr& message = messages_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return MessageRowContent::accessibilityLabel(*message,
                                                     MessageRowContent::relativeDate(*message, Date::now()));
    case MessageRole:
        return QVariant::fromValue(message);
    case PreviewTextRole:
        return previewText(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

std::optional<int> MessageListModel::row(const UUID& id) const {
    if (!positionsValid_ && lookupsSinceChange_ < scannedLookups) {
        ++lookupsSinceChange_;
        auto found = std::find(ids_.begin(), ids_.end(), id);
        if (found == ids_.end())
            return std::nullopt;
        return int(found - ids_.begin());
    }
    buildPositions();
    auto found = positionFromEnd_.constFind(id);
    if (found == positionFromEnd_.cend() || *found >= messages_.size())
        return std::nullopt;
    return int(messages_.size() - 1 - *found);
}

std::vector<int> MessageListModel::rows(const std::set<UUID>& ids) const {
    std::vector<int> found;
    if (ids.empty())
        return found;
    if (!positionsValid_ && ids.size() <= scannedLookups && lookupsSinceChange_ < scannedLookups) {
        // One scan for a few ids, as for one.
        ++lookupsSinceChange_;
        for (std::size_t i = 0; i < ids_.size() && found.size() < ids.size(); ++i)
            if (ids.contains(ids_[i]))
                found.push_back(int(i));
        return found;
    }
    found.reserve(ids.size());
    for (const UUID& id : ids)
        if (std::optional<int> shown = row(id))
            found.push_back(*shown);
    std::sort(found.begin(), found.end());
    return found;
}

void MessageListModel::buildPositions() const {
    if (positionsValid_)
        return;
    positionFromEnd_.clear();
    positionFromEnd_.reserve(ids_.size());
    // From the bottom up, so the first row of an id listed twice wins, as in a scan.
    for (std::size_t fromEnd = 0; fromEnd < ids_.size(); ++fromEnd)
        positionFromEnd_.insert(ids_[ids_.size() - 1 - fromEnd], fromEnd);
    positionsValid_ = true;
}

void MessageListModel::invalidatePositions() {
    positionsValid_ = false;
    lookupsSinceChange_ = 0;
    positionFromEnd_.clear();
}

bool MessageListModel::snapshotPending() const {
    return snapshots_->isPending();
}

void MessageListModel::copyCurrentMessages(std::vector<MessagePtr>& messages, std::vector<UUID>& ids) const {
    // One pass: the id sits beside the reference count the copy touches anyway.
    const std::vector<MessagePtr>& current = viewModel_.currentMessages();
    messages.reserve(current.size());
    ids.reserve(current.size());
    for (const MessagePtr& message : current) {
        messages.push_back(message);
        ids.push_back(message->id);
    }
}

void MessageListModel::applySnapshot() {
    std::vector<MessagePtr> next;
    std::vector<UUID> nextIDs;
    copyCurrentMessages(next, nextIDs);
    // Before the rows change: the views measure the rows, whose height depends on it, right after.
    anyTagged_ = std::any_of(next.begin(), next.end(), hasTags);
    if (nextIDs == ids_)
        updateInPlace(std::move(next));
    else if (isSuffix(ids_, nextIDs))
        insertAtTop(std::move(next), std::move(nextIDs));
    else if (scopeChanged_)
        resetTo(std::move(next), std::move(nextIDs));
    else
        relayoutTo(std::move(next), std::move(nextIDs));
    scopeChanged_ = false;
    emit snapshotTaken();
}

void MessageListModel::updateInPlace(std::vector<MessagePtr> next) {
    std::vector<MessagePtr> before = std::exchange(messages_, std::move(next));
    reportChangedRecords(before, 0);
}

void MessageListModel::insertAtTop(std::vector<MessagePtr> next, std::vector<UUID> nextIDs) {
    const std::size_t added = next.size() - messages_.size();
    beginInsertRows(QModelIndex(), 0, int(added) - 1);
    const std::vector<MessagePtr> before = std::exchange(messages_, std::move(next));
    ids_ = std::move(nextIDs);
    if (positionsValid_)
        for (std::size_t i = added; i-- > 0;) // bottom up: the first row of an id wins
            positionFromEnd_.insert(ids_[i], ids_.size() - 1 - i);
    endInsertRows();
    reportChangedRecords(before, added);
}

void MessageListModel::resetTo(std::vector<MessagePtr> next, std::vector<UUID> nextIDs) {
    beginResetModel();
    messages_ = std::move(next);
    ids_ = std::move(nextIDs);
    invalidatePositions();
    endResetModel();
}

void MessageListModel::relayoutTo(std::vector<MessagePtr> next, std::vector<UUID> nextIDs) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    const std::vector<int> rows = rowsAfterChange(before, next, nextIDs);
    messages_ = std::move(next);
    ids_ = std::move(nextIDs);
    invalidatePositions();
    QModelIndexList after;
    after.reserve(before.size());
    for (int row : rows)
        after.push_back(row < 0 ? QModelIndex() : index(row));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

std::vector<int> MessageListModel::rowsAfterChange(const QModelIndexList& indexes,
                                                   const std::vector<MessagePtr>& next,
                                                   const std::vector<UUID>& nextIDs) const {
    std::vector<int> rows(std::size_t(indexes.size()), -1);
    // The records the indexes show, sorted, to be found in one pass over the new rows by address:
    // a filter keeps the very records, and comparing addresses reads none of them.
    std::vector<std::pair<const EmailMessage*, std::size_t>> wanted;
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < indexes.size(); ++i)
        if (const int row = indexes[i].row(); row >= 0 && std::size_t(row) < messages_.size())
            wanted.emplace_back(messages_[std::size_t(row)].get(), std::size_t(i));
    std::sort(wanted.begin(), wanted.end());
    std::size_t unfound = wanted.size();
    for (std::size_t row = 0; row < next.size() && unfound > 0; ++row) {
        auto [first, last] =
            std::equal_range(wanted.begin(), wanted.end(), std::pair(next[row].get(), std::size_t(0)),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = first; it != last; ++it)
            if (rows[it->second] < 0) {
                rows[it->second] = int(row);
                --unfound;
            }
    }
    if (unfound == 0)
        return rows;
    // A changed message is a new record with the same id: those not found by address are looked for
    // by id (or are no longer listed).
    std::map<UUID, std::vector<std::size_t>> missing;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (const std::size_t slot = wanted[i].second; rows[slot] < 0)
            missing[ids_[std::size_t(indexes[qsizetype(slot)].row())]].push_back(slot);
    for (std::size_t row = 0; row < nextIDs.size() && !missing.empty(); ++row) {
        auto found = missing.find(nextIDs[row]);
        if (found == missing.end())
            continue;
        for (std::size_t slot : found->second)
            rows[slot] = int(row);
        missing.erase(found);
    }
    return rows;
}

void MessageListModel::reportChangedRecords(const std::vector<MessagePtr>& before, std::size_t offset) {
    // Records are immutable, so a changed message is a different pointer; runs of changed rows are
    // reported as one range each.
    std::size_t i = 0;
    while (i < before.size()) {
        if (before[i] == messages_[offset + i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < before.size() && before[i] != messages_[offset + i])
            ++i;
        emit dataChanged(index(int(offset + first)), index(int(offset + i - 1)));
    }
}

QString MessageListModel::previewText(int row) const {
    const MessagePtr& message = messages_[std::size_t(row)];
    if (!MessageRowContent::needsBodiesForPreview(*message))
        return MessageRowContent::previewText(*message, previewFunctions());
    if (const QString* cached = previews_.object(message->id))
        return *cached;
    // Painting asks through data(), which is const; the read it starts changes no row.
    const_cast<MessageListModel*>(this)->requestPreview(message);
    return {};
}

void MessageListModel::requestPreview(const MessagePtr& message) {
    if (!previewsRequested_.insert(message->id).second)
        return;
    previewsWaiting_.push_back(message);
    if (previewsWaiting_.size() > waitingPreviewReads) {
        previewsRequested_.erase(previewsWaiting_.front()->id);
        previewsWaiting_.erase(previewsWaiting_.begin());
    }
    startPreviewReads();
}

void MessageListModel::startPreviewReads() {
    // The newest request first: it belongs to a row painted last, most likely still on screen.
    while (previewReadsRunning_ < concurrentPreviewReads && !previewsWaiting_.empty()) {
        MessagePtr message = std::move(previewsWaiting_.back());
        previewsWaiting_.pop_back();
        ++previewReadsRunning_;
        readPreview(std::move(message));
    }
}

QCoro::Task<> MessageListModel::readPreview(MessagePtr message) {
    QPointer<MessageListModel> self(this);
    auto read = [reader = reader_, message] { return previewFromBodies(*reader, message); };
    QString text = co_await onTaskPool(std::move(read));
    if (!self)
        co_return;
    --previewReadsRunning_;
    previewsRequested_.erase(message->id);
    const qsizetype cost = std::max<qsizetype>(1, text.size());
    previews_.insert(message->id, new QString(std::move(text)), cost);
    if (std::optional<int> shown = row(message->id))
        emit dataChanged(index(*shown), index(*shown), {PreviewTextRole});
    startPreviewReads();
}

} // namespace postlark

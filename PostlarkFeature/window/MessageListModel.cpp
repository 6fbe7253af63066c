// MessageListModel.cpp - the rows of the message list: a snapshot of the messages the view model shows.
#include "window/MessageListModel.hpp"

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "store/EmailStorage.hpp"
#include "text/CollapsedWhitespace.hpp"
#include "text/PlainTextFromHTML.hpp"
#include "window/MessageRowContent.hpp"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace postlark {

namespace {

const MessageRowContent::PreviewTextFunctions& previewFunctions() {
    static const MessageRowContent::PreviewTextFunctions functions{&collapsedWhitespace, &plainTextFromHTML};
    return functions;
}

/// The preview of a message that has no stored one, from its bodies (read from the store when the
/// record is a light one). Runs on the task pool.
QString previewFromBodies(EmailStorage& storage, const MessagePtr& record) {
    MessagePtr source = record;
    if (!record->textBody && !record->htmlBody) {
        try {
            if (std::optional<FullMessage> full = storage.withBodies(*record))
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

bool hasTags(const MessagePtr& message) {
    return !message->tags().empty();
}

/// Whether `old` ends `next`: the ids of its rows are the last ids of `next`, in order.
bool isSuffixByID(const std::vector<MessagePtr>& old, const std::vector<MessagePtr>& next) {
    if (old.empty() || old.size() > next.size())
        return false;
    const std::size_t offset = next.size() - old.size();
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i] != next[offset + i] && old[i]->id != next[offset + i]->id)
            return false;
    return true;
}

} // namespace

MessageListModel::MessageListModel(InboxViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel), storage_(viewModel.backend().sharedStorage()) {
    previews_.setMaxCost(previewCacheCost);
    // Every input of currentMessages.
    for (auto signal : {&InboxViewModel::mailboxesChanged, &InboxViewModel::selectedMailboxIDChanged,
                        &InboxViewModel::activeTagChanged, &InboxViewModel::searchTextChanged,
                        &InboxViewModel::filteredMessagesChanged, &InboxViewModel::showUnreadOnlyChanged,
                        &InboxViewModel::openedWhileUnreadOnlyChanged})
        connect(&viewModel_, signal, this, &MessageListModel::scheduleSnapshot);
    messages_ = viewModel_.currentMessages();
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
    if (!positionsValid_) {
        positionFromEnd_.clear();
        positionFromEnd_.reserve(messages_.size());
        for (std::size_t i = 0; i < messages_.size(); ++i)
            positionFromEnd_.emplace(messages_[i]->id, messages_.size() - 1 - i);
        positionsValid_ = true;
    }
    auto found = positionFromEnd_.find(id);
    if (found == positionFromEnd_.end() || found->second >= messages_.size())
        return std::nullopt;
    return int(messages_.size() - 1 - found->second);
}

void MessageListModel::scheduleSnapshot() {
    if (snapshotQueued_)
        return;
    snapshotQueued_ = true;
    QMetaObject::invokeMethod(this, &MessageListModel::takeSnapshot, Qt::QueuedConnection);
}

void MessageListModel::takeSnapshot() {
    snapshotQueued_ = false;
    std::vector<MessagePtr> next = viewModel_.currentMessages();
    const bool sameIDs =
        next.size() == messages_.size() &&
        std::equal(next.begin(), next.end(), messages_.begin(),
                   [](const MessagePtr& a, const MessagePtr& b) { return a == b || a->id == b->id; });
    if (sameIDs)
        updateInPlace(std::move(next));
    else if (isSuffixByID(messages_, next))
        insertAtTop(std::move(next));
    else
        resetTo(std::move(next));
    anyTagged_ = std::any_of(messages_.begin(), messages_.end(), hasTags);
    emit snapshotTaken();
}

void MessageListModel::updateInPlace(std::vector<MessagePtr> next) {
    std::vector<MessagePtr> before = std::exchange(messages_, std::move(next));
    reportChangedRecords(before, 0);
}

void MessageListModel::insertAtTop(std::vector<MessagePtr> next) {
    const std::size_t added = next.size() - messages_.size();
    std::vector<MessagePtr> before = messages_;
    beginInsertRows(QModelIndex(), 0, int(added) - 1);
    messages_ = std::move(next);
    if (positionsValid_)
        for (std::size_t i = 0; i < added; ++i)
            positionFromEnd_.insert_or_assign(messages_[i]->id, messages_.size() - 1 - i);
    endInsertRows();
    reportChangedRecords(before, added);
}

void MessageListModel::resetTo(std::vector<MessagePtr> next) {
    beginResetModel();
    messages_ = std::move(next);
    positionsValid_ = false;
    positionFromEnd_.clear();
    endResetModel();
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
    auto read = [storage = storage_, message] { return previewFromBodies(*storage, message); };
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

// SidebarModel.cpp - the rows of the mailbox sidebar: mailboxes with their counts, then the tags.
#include "window/SidebarModel.hpp"

#include "inbox/InboxViewModel.hpp"
#include "model/EmailMessage.hpp"
#include "widgets/RebuildScheduler.hpp"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

// Opacities for the total segment; the fainter one marks a row whose total is 0.
constexpr double fullTotalOpacity = 0.55;
constexpr double faintTotalOpacity = 0.25;

/// "1 message", "0 messages", "3 messages".
QString messages(std::int64_t count) {
    // Only a count of exactly 1 takes the singular text.
    return count == 1 ? QObject::tr("1 message") : QObject::tr("%1 messages").arg(count);
}

QString shownName(const SidebarModel::Row& row) {
    switch (row.kind) {
    case SidebarModel::RowKind::mailbox:
        // The Trash shows a translated name, while row.name keeps the stored name that NameRole
        // and the selection value still use.
        return SidebarModel::isTrash(row.name) ? QObject::tr("Trash") : QString::fromStdString(row.name);
    case SidebarModel::RowKind::tagsHeader:
        return QObject::tr("Tags");
    case SidebarModel::RowKind::tag:
        return QString::fromStdString(row.name);
    }
    return {};
}

/// What a screen reader says for the row. The name goes in as a value, never as a template. The
/// Trash says what it is: a mailbox may be named "Trash" too.
QString spokenText(const SidebarModel::Row& row) {
    switch (row.kind) {
    case SidebarModel::RowKind::mailbox: {
        const QString name =
            SidebarModel::isTrash(row.name) ? QObject::tr("Trash (deleted messages)") : shownName(row);
        if (row.unread > 0)
            return QObject::tr("%1, %2 unread, %3")
                .arg(name, QString::number(row.unread), messages(row.total));
        return QObject::tr("%1, %2").arg(name, messages(row.total));
    }
    case SidebarModel::RowKind::tagsHeader:
        return shownName(row);
    case SidebarModel::RowKind::tag:
        return QObject::tr("Tag %1, %2").arg(shownName(row), messages(row.total));
    }
    return {};
}

// Lengths are compared too, but only kind and name per row, so two lists that differ only in
// counts count as the same.
bool sameRowsByName(const std::vector<SidebarModel::Row>& a, const std::vector<SidebarModel::Row>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SidebarModel::Row& x, const SidebarModel::Row& y) {
                          return x.kind == y.kind && x.name == y.name;
                      });
}

} // namespace

bool SidebarModel::isTrash(const std::string& name) {
    return name == trashFolderName;
}

SidebarModel::SidebarModel(InboxViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel),
      scheduler_(new RebuildScheduler(this, [this] { update(); })) {
    // Changes to the mailboxes or the tag counts reach update through the scheduler, never
    // directly.
    scheduler_->watch(&viewModel_, &InboxViewModel::mailboxesChanged);
    scheduler_->watch(&viewModel_, &InboxViewModel::tagCountsChanged);
    // The constructor fills rows_, mailboxCount_ and rowOf_ the same way update's reset branch
    // does, so every lookup is ready before the first view attaches.
    rows_ = snapshot();
    mailboxCount_ = int(viewModel_.mailboxes().size());
    for (int i = 0; i < int(rows_.size()); ++i)
        if (std::optional<SidebarRow> value = selectionValue(i))
            rowOf_.insert(*value, i);
}

SidebarModel::~SidebarModel() = default;

std::vector<SidebarModel::Row> SidebarModel::snapshot() {
    const std::vector<Mailbox>& mailboxes = viewModel_.mailboxes();
    // Tags are asked for only when there is a mailbox; with none, the sidebar is empty, without
    // even the header.
    std::vector<TagSummary> tags = mailboxes.empty() ? std::vector<TagSummary>() : viewModel_.tagSummaries();
    std::vector<Row> next;
    // Room for every mailbox, plus the header and each tag when there are tags.
    next.reserve(mailboxes.size() + (tags.empty() ? 0 : tags.size() + 1));
    ++messagePasses_;
    for (const Mailbox& mailbox : mailboxes) {
        // Unread is counted afresh on every pass over each message of each mailbox; a message
        // counts while isRead is false.
        const auto unread = std::count_if(mailbox.messages.begin(), mailbox.messages.end(),
                                          [](const MessagePtr& message) { return !message->isRead; });
        next.push_back(
            {RowKind::mailbox, mailbox.name, std::int64_t(unread), std::int64_t(mailbox.messages.size())});
    }
    if (!tags.empty()) {
        next.push_back({RowKind::tagsHeader, {}, 0, 0});
        // The tag names are moved out of the local copy, which is not used again.
        for (TagSummary& tag : tags)
            next.push_back({RowKind::tag, std::move(tag.name), 0, tag.count});
    }
    return next;
}

bool SidebarModel::updatePending() const {
    return scheduler_->isPending();
}

void SidebarModel::update() {
    // When kind and name match row for row, the new rows are swapped in and only the changed
    // ranges are reported, so the view keeps its selection and scroll position; any added,
    // removed, renamed or reordered row takes the reset below instead.
    std::vector<Row> next = snapshot();
    if (sameRowsByName(rows_, next)) {
        std::vector<Row> before = std::exchange(rows_, std::move(next));
        reportChangedRows(before);
        return;
    }
    beginResetModel();
    rows_ = std::move(next);
    // mailboxCount_ and rowOf_ change between beginResetModel and endResetModel, so code that
    // reacts to the reset already finds them matching the new rows.
    mailboxCount_ = int(viewModel_.mailboxes().size());
    rowOf_.clear();
    rowOf_.reserve(qsizetype(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i)
        if (std::optional<SidebarRow> value = selectionValue(i))
            rowOf_.insert(*value, i);
    endResetModel();
}

void SidebarModel::reportChangedRows(const std::vector<Row>& before) {
    // Runs of changed rows are reported as one range each.
    std::size_t i = 0;
    while (i < before.size()) {
        // Both lists have the same length here, because sameRowsByName checked it; if rows 2, 3
        // and 5 differ, two signals go out: 2 to 3, then 5 to 5.
        if (before[i] == rows_[i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < before.size() && before[i] != rows_[i])
            ++i;
        emit dataChanged(index(int(first)), index(int(i - 1)));
    }
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    // An index from another model, out of range or with a parent gets an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    const bool mailbox = row.kind == RowKind::mailbox;
    switch (role) {
    case Qt::DisplayRole:
        return shownName(row);
    case Qt::AccessibleTextRole:
        return spokenText(row);
    case RowKindRole:
        return int(row.kind);
    case NameRole:
        return QString::fromStdString(row.name);
    case SymbolNameRole:
        if (row.kind == RowKind::tagsHeader)
            return {};
        // All tags share one symbol, while a mailbox's symbol depends on whether it is the Trash.
        if (!mailbox)
            return QStringLiteral("tag.fill");
        return isTrash(row.name) ? QStringLiteral("trash.fill") : QStringLiteral("folder.fill");
    case SymbolTintRole:
        if (row.kind == RowKind::tagsHeader)
            return {};
        // Only the Trash is tinted orange; tags and the other mailboxes use the secondary colour.
        return int(mailbox && isTrash(row.name) ? SymbolTint::orange : SymbolTint::secondary);
    case UnreadCountRole:
        // Tags get no unread value; the delegate reads it as 0 and draws no unread segment.
        return mailbox ? QVariant(qlonglong(row.unread)) : QVariant();
    case TotalCountRole:
        return row.kind == RowKind::tagsHeader ? QVariant() : QVariant(qlonglong(row.total));
    case TotalOpacityRole:
        if (row.kind == RowKind::tagsHeader)
            return {};
        return row.total == 0 ? faintTotalOpacity : fullTotalOpacity;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    switch (rows_[std::size_t(index.row())].kind) {
    case RowKind::mailbox:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    case RowKind::tagsHeader:
        // The header has neither ItemIsEnabled nor ItemIsSelectable, so it can't be chosen, and
        // SidebarListView ignores presses on it.
        return Qt::ItemNeverHasChildren;
    case RowKind::tag:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

std::optional<SidebarRow> SidebarModel::selectionValue(int row) const {
    if (row < 0 || row >= int(rows_.size()))
        return std::nullopt;
    const Row& shown = rows_[std::size_t(row)];
    switch (shown.kind) {
    case RowKind::mailbox:
        return SidebarRow::mailbox(shown.name);
    case RowKind::tagsHeader:
        // The header has no selection value, so it never enters rowOf_.
        return std::nullopt;
    case RowKind::tag:
        return SidebarRow::tag(shown.name);
    }
    return std::nullopt;
}

std::optional<int> SidebarModel::rowOf(const SidebarRow& value) const {
    auto found = rowOf_.constFind(value);
    // rowOf_ is rebuilt only on a reset; it stays valid on the dataChanged path because names and
    // order did not change there.
    if (found == rowOf_.cend())
        return std::nullopt;
    return *found;
}

QStringList SidebarModel::mimeTypes() const {
    return {QString::fromLatin1(mimeType)};
}

QMimeData* SidebarModel::mimeData(const QModelIndexList& indexes) const {
    // Names as stored bytes, in row order, so the drop keeps their relative order.
    std::vector<int> mailboxRows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.model() == this && index.row() < mailboxCount_)
            mailboxRows.push_back(index.row());
    std::sort(mailboxRows.begin(), mailboxRows.end());
    // Sorting and removing duplicates turns rows 3, 1, 3 into 1, 3.
    mailboxRows.erase(std::unique(mailboxRows.begin(), mailboxRows.end()), mailboxRows.end());
    if (mailboxRows.empty())
        return nullptr;
    QByteArray encoded;
    QDataStream out(&encoded, QIODevice::WriteOnly);
    // The data is the model's dragKey_, then the name count, then each name as a byte array;
    // draggedMailboxes reads them back in the same order.
    out << dragKey_ << quint32(mailboxRows.size());
    for (int row : mailboxRows) {
        const std::string& name = rows_[std::size_t(row)].name;
        // The std::string's bytes go in unchanged, with no text conversion, so each name comes
        // back exactly as stored.
        out << QByteArray(name.data(), qsizetype(name.size()));
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), encoded);
    return data;
}

std::optional<std::vector<std::string>> SidebarModel::draggedMailboxes(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return std::nullopt;
    QDataStream in(data->data(QString::fromLatin1(mimeType)));
    QUuid key;
    quint32 count = 0;
    in >> key >> count;
    // A header that is too short or can't be read refuses the drag, and so does a key other than
    // this model's dragKey_.
    if (in.status() != QDataStream::Ok || key != dragKey_)
        return std::nullopt;
    std::vector<std::string> names;
    // The count comes from the data: grown one read at a time, never reserved from it.
    for (quint32 i = 0; i < count; ++i) {
        QByteArray name;
        in >> name;
        // A name that fails to read refuses the whole drag rather than returning only part of the
        // list.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        names.emplace_back(name.constData(), std::size_t(name.size()));
    }
    return names;
}

} // namespace postlark

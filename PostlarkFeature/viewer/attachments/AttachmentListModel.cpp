// AttachmentListModel.cpp - the shown message's attachments as list rows, with their stored files.
#include "viewer/attachments/AttachmentListModel.hpp"

#include <QMimeData>
#include <QUrl>

namespace postlark {

AttachmentListModel::AttachmentListModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset tells views to drop their indices. Every row cache slot starts empty, and the paths
// are cleared because they were keyed by the old message's attachment ids.
void AttachmentListModel::setMessage(MessagePtr message) {
    beginResetModel();
    message_ = std::move(message);
    rows_.assign(message_ ? message_->attachments.size() : 0, std::nullopt);
    paths_.clear();
    endResetModel();
}

void AttachmentListModel::setFilePaths(std::map<UUID, std::filesystem::path> paths) {
    // Nothing drawn depends on a path, so the rows need no repaint; `flags` reads the map when asked.
    paths_ = std::move(paths);
}

// Builds the row texts on first request and keeps them in the mutable rows_. The row must be in
// range; it is not checked here.
const AttachmentRow& AttachmentListModel::row(int row) const {
    std::optional<AttachmentRow>& made = rows_[std::size_t(row)];
    if (!made)
        made = AttachmentRow::of(attachment(row));
    return *made;
}

std::optional<std::filesystem::path> AttachmentListModel::filePath(int row) const {
    // Looks up by attachment id, not by row. The result is empty until setFilePaths supplies an
    // entry.
    const auto found = paths_.find(attachment(row).id);
    if (found == paths_.end())
        return std::nullopt;
    return found->second;
}

bool AttachmentListModel::isRow(const QModelIndex& index) const {
    // Rejects indices from other models, child indices, other columns and rows past the end.
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.column() == 0 &&
           index.row() < rowCount();
}

int AttachmentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AttachmentListModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row(index.row()).name;
    case Qt::AccessibleTextRole:
        return row(index.row()).accessibleName();
    case Qt::AccessibleDescriptionRole:
        return AttachmentRow::accessibleHint();
    default:
        return {};
    }
}

Qt::ItemFlags AttachmentListModel::flags(const QModelIndex& index) const {
    if (!isRow(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only rows whose file path is known can start a drag.
    if (paths_.contains(attachment(index.row()).id))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList AttachmentListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

// Invalid and pathless rows are skipped. When none are left, the result is nullptr and nothing is
// allocated. Otherwise the caller receives a new QMimeData holding file URLs.
QMimeData* AttachmentListModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        if (!isRow(index))
            continue;
        if (const std::optional<std::filesystem::path> path = filePath(index.row()))
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path->string())));
    }
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace postlark

// AttachmentListModel.hpp - the shown message's attachments as list rows, with their stored files.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"
#include "viewer/attachments/AttachmentRow.hpp"

#include <QAbstractListModel>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace postlark {

/// One row per attachment of the shown message, in stored order, none filtered or grouped. A
/// message may carry tens of thousands: the model shares the message's record rather than copying
/// its attachments, and a row's texts (`AttachmentRow`) are made when the row is first asked for and
/// kept until the next `setMessage`.
///
/// The stored files' paths arrive later (`setFilePaths`); a row with a path can be dragged out as
/// its file, offered for copying only, so a drop target cannot move it out of the store.
///
/// Roles: `Qt::DisplayRole` the file name, `Qt::AccessibleTextRole` "Attachment: <name>, <size>",
/// `Qt::AccessibleDescriptionRole` the hint.
///
/// Threading: main thread. Ownership: keeps copies of the records and the paths. Errors: none.
class AttachmentListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit AttachmentListModel(QObject* parent = nullptr);

    /// Replaces the rows with the attachments of `message` (a reset; none for nullptr) and forgets
    /// the paths.
    void setMessage(MessagePtr message);
    /// Resolved paths by attachment id; replaces the previous map whole.
    void setFilePaths(std::map<UUID, std::filesystem::path> paths);

    const EmailAttachment& attachment(int row) const { return message_->attachments[std::size_t(row)]; }
    /// The row's texts, made on first use.
    const AttachmentRow& row(int row) const;
    /// The stored file's resolved path; nothing until it is known.
    std::optional<std::filesystem::path> filePath(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    /// The files of the rows that have a path.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    bool isRow(const QModelIndex& index) const;

    MessagePtr message_;
    mutable std::vector<std::optional<AttachmentRow>> rows_;
    std::map<UUID, std::filesystem::path> paths_;
};

} // namespace postlark

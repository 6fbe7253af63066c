// AttachmentsSection.hpp - the attachments of the shown message: a heading and one row each.
#pragma once

// Qt first: moc, reading C++17 predefinitions, fails on <concepts> reached through the model.
#include <QWidget>

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

class QVBoxLayout;

namespace postlark {

class AttachmentRow;

/// "Attachments" over one `AttachmentRow` per attachment, in stored order, none filtered or
/// grouped. A message may carry thousands of attachments, and each row is a widget, so the rows are
/// built `batchSize` at a time, one batch per event-loop turn; a newer `setAttachments` drops the
/// batches still pending. The stored files' paths arrive later (`setFilePaths`) and make the rows
/// draggable, also those built afterwards.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its rows. Errors: none.
class AttachmentsSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t batchSize = 200;

    explicit AttachmentsSection(QWidget* parent = nullptr);

    void setAttachments(std::vector<EmailAttachment> attachments);
    /// Resolved paths by attachment id; replaces the previous map whole.
    void setFilePaths(std::map<UUID, std::filesystem::path> paths);

    /// The rows built so far, in stored order.
    const std::vector<AttachmentRow*>& rows() const { return rows_; }
    bool isBuilding() const { return built_ < attachments_.size(); }

signals:
    void previewRequested(const EmailAttachment& attachment);
    void revealRequested(const EmailAttachment& attachment);

private:
    void buildBatch(std::uint64_t generation);
    void applyPath(AttachmentRow* row) const;

    QVBoxLayout* layout_;
    std::vector<EmailAttachment> attachments_;
    std::vector<AttachmentRow*> rows_;
    // Each batch's rows sit in one container shown whole, so the column lays out once per batch
    // rather than once per row.
    std::vector<QWidget*> batches_;
    std::map<UUID, std::filesystem::path> paths_;
    std::size_t built_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace postlark

// AttachmentsSection.hpp - the attachments of the shown message: a heading over their list.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"

#include <QWidget>

#include <filesystem>
#include <map>

namespace postlark {

class AttachmentListModel;
class AttachmentListView;

/// "Attachments" over one row per attachment (`AttachmentListView` on an `AttachmentListModel`), in
/// stored order, none filtered or grouped. The list grows with its rows up to the visible height the
/// owner sets, then scrolls inside. The stored files' paths arrive later (`setFilePaths`) and make
/// the rows draggable.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its model and list.
/// Errors: none.
class AttachmentsSection final : public QWidget {
    Q_OBJECT

public:
    explicit AttachmentsSection(QWidget* parent = nullptr);

    /// Lists the attachments of `message` (none for nullptr).
    void setMessage(MessagePtr message);
    /// Resolved paths by attachment id; replaces the previous map whole.
    void setFilePaths(std::map<UUID, std::filesystem::path> paths);
    /// The largest height the list may take before it scrolls inside (the column's visible height).
    void setVisibleHeightLimit(int height);

    AttachmentListModel* model() const { return model_; }
    AttachmentListView* list() const { return list_; }
    /// Whether rows are still being laid out.
    bool isBuilding() const;

signals:
    void previewRequested(const EmailAttachment& attachment);
    void revealRequested(const EmailAttachment& attachment);

private:
    AttachmentListModel* model_;
    AttachmentListView* list_;
};

} // namespace postlark

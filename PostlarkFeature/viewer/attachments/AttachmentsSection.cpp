// AttachmentsSection.cpp - the attachments of the shown message: a heading over their list.
#include "viewer/attachments/AttachmentsSection.hpp"

#include "viewer/attachments/AttachmentListModel.hpp"
#include "viewer/attachments/AttachmentListView.hpp"
#include "widgets/TextStyles.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace postlark {

// The model is created before the list because model_ is declared before list_, so the list's
// constructor gets a model that already exists; both are QObject children of the section and go
// with it.
AttachmentsSection::AttachmentsSection(QWidget* parent)
    : QWidget(parent), model_(new AttachmentListModel(this)), list_(new AttachmentListView(*model_, this)) {
    setAccessibleName(tr("Attachments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = new QLabel(tr("Attachments"), this);
    heading->setFont(TextStyles::font(TextStyles::Style::headline));
    layout->addWidget(heading);
    layout->addWidget(list_);
    // The list reports only row numbers; each lambda looks the row up in the model and re-emits
    // the attachment itself, so owners never handle indices into the model.
    connect(list_, &AttachmentListView::previewRequested, this,
            [this](int row) { emit previewRequested(model_->attachment(row)); });
    connect(list_, &AttachmentListView::revealRequested, this,
            [this](int row) { emit revealRequested(model_->attachment(row)); });
}

void AttachmentsSection::setMessage(MessagePtr message) {
    model_->setMessage(std::move(message));
}

void AttachmentsSection::setFilePaths(std::map<UUID, std::filesystem::path> paths) {
    model_->setFilePaths(std::move(paths));
}

void AttachmentsSection::setVisibleHeightLimit(int height) {
    list_->setVisibleHeightLimit(height);
}

bool AttachmentsSection::isBuilding() const {
    return list_->isLayingOut();
}

} // namespace postlark

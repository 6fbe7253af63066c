// AttachmentsSection.cpp - the attachments of the shown message: a heading and one row each.
#include "viewer/AttachmentsSection.hpp"

#include "viewer/AttachmentRow.hpp"
#include "window/TextStyles.hpp"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace postlark {

AttachmentsSection::AttachmentsSection(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setAccessibleName(tr("Attachments"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    auto* heading = new QLabel(tr("Attachments"), this);
    heading->setFont(TextStyles::font(TextStyles::Style::headline));
    layout_->addWidget(heading);
}

void AttachmentsSection::setAttachments(std::vector<EmailAttachment> attachments) {
    // Bumping the generation makes any buildBatch still queued for the previous list return at
    // once, so its rows never mix into the new list.
    ++generation_;
    // Each batch container is the parent of its rows, so deleting it destroys them; rows_ is
    // cleared next so it keeps no dangling pointers.
    for (QWidget* batch : batches_)
        delete batch;
    batches_.clear();
    rows_.clear();
    attachments_ = std::move(attachments);
    built_ = 0;
    // The previous paths are dropped, so rows built from here on stay undraggable until
    // setFilePaths is called for this list.
    paths_.clear();
    // The first batch is built at once, so up to batchSize rows appear without waiting for the
    // event loop.
    buildBatch(generation_);
}

void AttachmentsSection::setFilePaths(std::map<UUID, std::filesystem::path> paths) {
    paths_ = std::move(paths);
    for (AttachmentRow* row : rows_)
        applyPath(row);
}

void AttachmentsSection::applyPath(AttachmentRow* row) const {
    const auto found = paths_.find(row->attachment().id);
    row->setFilePath(found == paths_.end() ? std::nullopt : std::optional(found->second));
}

void AttachmentsSection::buildBatch(std::uint64_t generation) {
    if (generation != generation_)
        return;
    // With 450 attachments and built_ at 400, end is 450 and this batch holds the last 50 rows;
    // with an empty list end is 0 and the early return builds nothing.
    const std::size_t end = std::min(attachments_.size(), built_ + batchSize);
    if (built_ >= end)
        return;
    auto* batch = new QWidget(this);
    auto* rows = new QVBoxLayout(batch);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(layout_->spacing());
    for (; built_ < end; ++built_) {
        auto* row = new AttachmentRow(attachments_[built_], batch);
        applyPath(row);
        // The lambdas capture the index, so each signal carries the record stored in attachments_
        // rather than the row's copy.
        const std::size_t index = built_;
        connect(row, &AttachmentRow::previewRequested, this,
                [this, index] { emit previewRequested(attachments_[index]); });
        connect(row, &AttachmentRow::revealRequested, this,
                [this, index] { emit revealRequested(attachments_[index]); });
        rows->addWidget(row);
        rows_.push_back(row);
    }
    layout_->addWidget(batch);
    batches_.push_back(batch);
    // The next batch is queued with a zero timer and carries the generation it was started for.
    if (built_ < attachments_.size())
        QTimer::singleShot(0, this, [this, generation] { buildBatch(generation); });
}

} // namespace postlark

// AttachmentData.hpp - attachment records for tests, built field by named field.
#pragma once

#include "model/EmailMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace postlark::testing {

/// An attachment record with only the fields a test names set, e.g.
/// `AttachmentData().named("a.pdf").type("application/pdf").contentID("c1").record`.
struct AttachmentData {
    EmailAttachment record;

    AttachmentData& named(std::string fileName) {
        record.fileName = std::move(fileName);
        return *this;
    }
    AttachmentData& type(std::string mimeType) {
        record.mimeType = std::move(mimeType);
        return *this;
    }
    AttachmentData& size(std::int64_t bytes) {
        record.size = bytes;
        return *this;
    }
    AttachmentData& part(std::string partID) {
        record.partID = std::move(partID);
        return *this;
    }
    AttachmentData& disposition(std::optional<std::string> disposition) {
        record.disposition = std::move(disposition);
        return *this;
    }
    AttachmentData& contentID(std::optional<std::string> contentID) {
        record.contentID = std::move(contentID);
        return *this;
    }
    /// A stored file below the store root.
    AttachmentData& file(std::string path) {
        record.storage = EmailAttachment::Storage::file(std::move(path));
        return *this;
    }
};

} // namespace postlark::testing

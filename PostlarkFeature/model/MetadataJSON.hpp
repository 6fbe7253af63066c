// MetadataJSON.hpp - the metadata.json form of the message records: writer and reader.
#pragma once

#include "model/EmailMessage.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace postlark {

// JSON form (metadata.json). Writing never fails; reading throws RecordDecodingError.
nlohmann::json toJSON(const EmailAttachment& attachment);
nlohmann::json toJSON(const EmailMessage& message);
EmailAttachment attachmentFromJSON(const nlohmann::json& object);
EmailMessage messageFromJSON(const nlohmann::json& object);

/// Pretty-printed metadata.json text with sorted keys (what the store writes).
std::string encodeMetadataJSON(const EmailMessage& message);
/// Reads metadata.json text; throws RecordDecodingError (also for text that is not JSON).
EmailMessage decodeMetadataJSON(std::string_view text);

} // namespace postlark

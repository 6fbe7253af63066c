// InlineImages.hpp - rewriting cid: references in message HTML (inline images as data URIs).
#pragma once

#include "model/EmailMessage.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Given a content ID, the text that replaces its cid: reference, or nothing to keep it as written.
using CIDResolver = std::function<std::optional<std::string>(const std::string& contentID)>;

/// Replaces every cid: reference of `html` (the letters cid in any case and a colon, then one or
/// more characters up to a double or single quote, white space, ")" or ">") by what `resolver`
/// gives. The resolver is asked for the content ID as written and then for its percent-decoded
/// form; the first answer wins. References are visited from last to first. An empty resolver
/// changes nothing. Linear in the length of `html`.
std::string replaceCIDReferences(std::string_view html, const CIDResolver& resolver);

/// Embeds the message's own inline images: each cid: reference to an attachment with that exact
/// content ID becomes "data:<mime type>;base64,<bytes>", the bytes read from the attachment's file
/// below `storeRoot` (the store's `rootPath`). A reference without a readable attachment stays as
/// written. Each referenced file is read at most once per call; unreferenced files are never read.
std::string inlineCIDImages(std::string_view html, const std::vector<EmailAttachment>& attachments,
                            const std::filesystem::path& storeRoot);

/// The bytes of an attachment's stored file, or nothing when it cannot (or may not) be read.
using AttachmentReader = std::function<std::optional<std::string>(const EmailAttachment& attachment)>;

/// As above, with the files read by `read` (the store's contained reader, for instance).
std::string inlineCIDImages(std::string_view html, const std::vector<EmailAttachment>& attachments,
                            const AttachmentReader& read);

} // namespace postlark

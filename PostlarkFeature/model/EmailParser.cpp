// EmailParser.cpp - header map, bodies and attachments of one raw message.
#include "model/EmailParser.hpp"

#include "model/HeaderDecoding.hpp"
#include "model/MIMEDecoders.hpp"
#include "model/MIMEHeaderValue.hpp"
#include "model/MIMEPart.hpp"
#include "model/UUID.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>

namespace postlark {

namespace {

// Returned by subjectOf when the header map has no Subject key in any letter case.
constexpr std::string_view kNoSubject = "(No Subject)";
constexpr std::string_view kOctetStream = "application/octet-stream";

// The name is trimmed first, so " UTF8 " and "utf-8" both count, compared ignoring ASCII case.
bool isUTF8CharsetName(std::string_view name) {
    name = UnicodeSets::trimmed(name);
    return CaseFolding::equalIgnoringASCIICase(name, "utf-8") ||
           CaseFolding::equalIgnoringASCIICase(name, "utf8");
}

// Of repeated Content-* fields the last counts: the MIME library splits the tree by the last
// Content-Type, and in the header map a later field replaces an earlier one too.
std::optional<MIMEHeaderValue> contentTypeOf(const MIMEPart& part) {
    const std::string* value = part.lastField("Content-Type");
    return value ? MIMEHeaderValue::parseContentType(*value) : std::nullopt;
}

// This uses the last Content-Disposition field, as contentTypeOf does for Content-Type; no field
// gives nothing.
std::optional<MIMEHeaderValue> dispositionOf(const MIMEPart& part) {
    const std::string* value = part.lastField("Content-Disposition");
    return value ? MIMEHeaderValue::parseDisposition(*value) : std::nullopt;
}

// The transfer encoding comes from the last field; with no field an empty view is passed. A failed
// decode gives nothing, and callers then drop the part.
std::optional<std::string> decodedBodyBytes(const MIMEPart& part) {
    const std::string* encoding = part.lastField("Content-Transfer-Encoding");
    return MIMEDecoders::decode(part.body, encoding ? std::string_view(*encoding) : std::string_view());
}

/// The leaf's text: UTF-8 (stray bytes replaced) when it names no charset or UTF-8, otherwise
/// converted from its charset, failing on an unknown charset or bytes invalid in it.
std::optional<std::string> decodedText(const MIMEPart& part,
                                       const std::optional<MIMEHeaderValue>& contentType) {
    std::optional<std::string> bytes = decodedBodyBytes(part);
    if (!bytes)
        return std::nullopt;
    // With no Content-Type, or no charset parameter, the body is read as UTF-8.
    const std::string* charset = contentType ? contentType->parameter("charset") : nullptr;
    if (charset == nullptr || isUTF8CharsetName(*charset)) {
        if (UTF8::isValid(*bytes))
            return bytes; // already what the repair would give, without copying a large body again
        return repairUTF8(*bytes);
    }
    // A body that fails here yields nothing, so classifyLeaf leaves its slot empty and a later
    // leaf of the same kind may still fill it.
    return convertCharsetToUTF8(*bytes, *charset);
}

/// The first Content-ID field, trimmed and without one pair of angle brackets; an empty result
/// (or an empty first field) means none.
std::optional<std::string> contentIDOf(const MIMEPart& part) {
    const std::string* value = part.firstField("Content-ID");
    if (value == nullptr)
        return std::nullopt;
    // The value is repaired before trimming, so the trimming and bracket checks work on valid
    // UTF-8.
    std::string text = repairUTF8(*value);
    std::string_view id = UnicodeSets::trimmed(text);
    // Each bracket is stripped on its own: "<abc" gives "abc", and "<>" gives nothing.
    if (!id.empty() && id.front() == '<')
        id.remove_prefix(1);
    if (!id.empty() && id.back() == '>')
        id.remove_suffix(1);
    if (id.empty())
        return std::nullopt;
    return std::string(id);
}

// Walks the MIME tree depth first and fills the referenced result with bodies and attachments in
// tree order.
class Walker {
public:
    ParsedEmail& result;

    // The root is passed an empty number. A single-part message is leaf "1", the root's children
    // are "1", "2" and so on, and a grandchild is "2.1". A multipart part without children adds
    // nothing.
    void walk(const MIMEPart& part, const std::string& number) {
        if (!part.isMultipart) {
            classifyLeaf(part, number.empty() ? std::string("1") : number);
            return;
        }
        for (std::size_t i = 0; i < part.children.size(); ++i) {
            std::string index = std::to_string(i + 1);
            walk(part.children[i], number.empty() ? index : number + "." + index);
        }
    }

private:
    void classifyLeaf(const MIMEPart& part, const std::string& partID) {
        std::optional<MIMEHeaderValue> contentType = contentTypeOf(part);
        std::optional<MIMEHeaderValue> disposition = dispositionOf(part);

        // The disposition's filename is preferred; the Content-Type name is used only when that is
        // absent.
        std::optional<std::string> name;
        if (disposition)
            name = disposition->decodedParameter("filename");
        if (!name && contentType)
            name = contentType->decodedParameter("name");

        std::optional<std::string> contentID = contentIDOf(part);

        // Cases are checked in this order: an "attachment" disposition wins even for text, so a
        // text/plain file attachment never becomes the body.
        if (disposition && CaseFolding::equalIgnoringASCIICase(disposition->type, "attachment")) {
            addAttachment(part, contentType, disposition, name, std::move(contentID), partID);
            return;
        }
        // Only the first text/html and the first other text leaf fill the body slots. Later text
        // leaves of the same kind are dropped rather than kept as attachments.
        if (contentType && CaseFolding::equalIgnoringASCIICase(contentType->type, "text")) {
            bool isHTML = CaseFolding::equalIgnoringASCIICase(contentType->subtype, "html");
            std::optional<std::string>& slot = isHTML ? result.htmlBody : result.textBody;
            if (!slot)
                slot = decodedText(part, contentType);
            return;
        }
        // Any non-text leaf with a Content-Type or a name is kept as an attachment, for example an
        // inline image/png.
        if (name || contentType) {
            addAttachment(part, contentType, disposition, name, std::move(contentID), partID);
            return;
        }
        // A leaf with no Content-Type and no name is read as UTF-8 text, if no plain body was
        // found yet.
        if (!result.textBody)
            result.textBody = decodedText(part, std::nullopt);
    }

    void addAttachment(const MIMEPart& part, const std::optional<MIMEHeaderValue>& contentType,
                       const std::optional<MIMEHeaderValue>& disposition,
                       const std::optional<std::string>& name, std::optional<std::string> contentID,
                       const std::string& partID) {
        // An attachment whose transfer encoding cannot be undone is dropped without trace.
        std::optional<std::string> data = decodedBodyBytes(part);
        if (!data)
            return;
        std::optional<std::string> fileName = name ? sanitizedPathComponent(repairUTF8(*name)) : std::nullopt;
        // A name that sanitises to nothing (" ", "..") must not lose the part: it is kept under a
        // generated name, as a part without a name is.
        if (!fileName)
            fileName = UUID::random().string();
        ParsedAttachment attachment;
        attachment.fileName = std::move(*fileName);
        // With no parseable Content-Type, the type falls back to application/octet-stream.
        attachment.mimeType = contentType ? repairUTF8(contentType->type + "/" + contentType->subtype)
                                          : std::string(kOctetStream);
        attachment.data = std::move(*data);
        attachment.contentID = std::move(contentID);
        attachment.partID = partID;
        if (disposition)
            attachment.disposition = repairUTF8(disposition->type);
        result.attachments.push_back(std::move(attachment));
    }
};

// Every root field is keyed by its exact name, so a later field of the same name replaces an
// earlier one. "Content-Type" is then overwritten with just type/subtype, and each parameter is
// added as "Content-Type-<name>".
std::map<std::string, std::string> headerMap(const MIMEPart& root) {
    std::map<std::string, std::string> headers;
    for (const auto& field : root.fields)
        headers[repairUTF8(field.name)] = decodeEncodedWords(repairUTF8(field.value));
    if (auto contentType = contentTypeOf(root)) {
        headers["Content-Type"] = repairUTF8(contentType->type + "/" + contentType->subtype);
        for (const auto& [name, value] : contentType->parameters)
            headers["Content-Type-" + repairUTF8(name)] = repairUTF8(value);
    }
    if (auto disposition = dispositionOf(root))
        headers["Content-Disposition"] = repairUTF8(disposition->type);
    return headers;
}

// The exact key "Subject" wins. Failing that, the first match ignoring case in byte order is used,
// so "SUBJECT" comes before "subject".
std::string subjectOf(const std::map<std::string, std::string>& headers) {
    if (auto it = headers.find("Subject"); it != headers.end())
        return it->second;
    for (const auto& [name, value] : headers)
        if (CaseFolding::equalIgnoringASCIICase(name, "Subject"))
            return value;
    return std::string(kNoSubject);
}

} // namespace

// Headers and the subject come first, and are independent of the body walk. The plain text and
// preview are derived last, from the bodies the walk chose.
ParsedEmail EmailParser::parse(std::string_view raw) const {
    MIMEPart root = MIMEPart::parse(raw);

    ParsedEmail result;
    result.headers = headerMap(root);
    result.subject = subjectOf(result.headers);
    Walker{result}.walk(root, std::string());
    // The text body is used unless it is blank; otherwise the HTML is converted. With neither,
    // both values stay absent.
    auto [plainText, preview] = plainTextAndPreview(result.textBody, result.htmlBody);
    result.plainTextBody = std::move(plainText);
    result.bodyPreview = std::move(preview);
    return result;
}

} // namespace postlark

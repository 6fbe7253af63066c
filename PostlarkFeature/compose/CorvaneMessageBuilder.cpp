// CorvaneMessageBuilder.cpp - composes a raw RFC 5322 / MIME message from a send request.
#include "compose/CorvaneMessageBuilder.hpp"

#include "model/HeaderDecoding.hpp"
#include "model/MessageTags.hpp"
#include "model/RawHeaders.hpp"
#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/TextEditing.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <unordered_set>

namespace postlark {

namespace {

// Every line end written into the raw message uses this, including the joins between Base64 lines
// and quoted-printable lines.
constexpr std::string_view crlf = "\r\n";

// The email, the name and the trimmed Message-Id all go through this one trim, so an address
// counts as blank exactly when this returns empty.
std::string_view trimmedBlanks(std::string_view text) {
    return UnicodeSets::trimmed(text, &UnicodeSets::isBlank);
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The explicit length 3 keeps the NUL in the set; a plain literal would end at the NUL and check
// only CR and LF.
bool hasLineBreakOrNUL(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Matches "Message-Id", "message-id", "MESSAGE-ID" and so on, so any spelling in the request
// headers is treated as the same field.
bool isMessageIDName(std::string_view name) {
    return CaseFolding::equalIgnoringCase(name, "Message-Id");
}

bool hasNUL(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

/// CR, then LF, each replaced by a space.
std::string lineBreaksAsSpaces(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\r', ' ');
    std::replace(result.begin(), result.end(), '\n', ' ');
    return result;
}

/// Backslashes doubled, then double quotes escaped: the inside of a quoted string.
std::string quotedStringContent(std::string_view text) {
    return TextEditing::replacingAll(TextEditing::replacingAll(text, "\\", "\\\\"), "\"", "\\\"");
}

std::string lowercaseUUID(const UUID& id) {
    return CaseFolding::asciiLowercased(id.string());
}

// Soft breaks are written as "=" CR LF before any piece that would bring the line to 76 or more.
// After 73 characters, a 3-byte escape would reach 76, so it starts a new line, and no output line
// passes 76 with its "=". Printable ASCII other than "=" stays literal. A space stays literal only
// when it is not the line's last byte, so trailing blanks survive transport. Tab and CR become
// "=09" and "=0D".
void appendQuotedPrintableLine(std::string& out, std::string_view line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t lineLength = 0;
    auto write = [&](std::string_view piece) {
        if (lineLength + piece.size() >= 76) {
            out.append("=\r\n");
            lineLength = 0;
        }
        out.append(piece);
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const bool literal =
            (byte >= 33 && byte <= 126 && byte != '=') || (byte == ' ' && i + 1 < line.size());
        if (literal) {
            write(line.substr(i, 1));
            continue;
        }
        const char escape[3] = {'=', hex[byte >> 4], hex[byte & 0x0F]};
        write(std::string_view(escape, 3));
    }
}

/// Whether a normalised text (LF line ends) must travel quoted-printable: 8-bit bytes, a line
/// longer than SMTP allows, or a bare CR or NUL that a reader would take for a line end or drop.
bool needsQuotedPrintable(std::string_view text) {
    std::size_t lineLength = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '\r' || c == '\0')
            return true;
        if (c == '\n') {
            lineLength = 0;
            continue;
        }
        if (++lineLength > CorvaneMessageBuilder::maxTextLineBytes)
            return true;
    }
    return false;
}

/// Base64 in lines of 76 characters joined by CR LF, none after the last.
void appendBase64Lines(std::string& out, std::string_view bytes) {
    // 57 input bytes encode to exactly 76 Base64 characters.
    static constexpr std::size_t lineBytes = 57; // 76 characters of Base64
    // A block is a multiple of both 3 and 57, so each block encodes without padding into whole
    // 76-character lines, and lines never straddle blocks.
    static constexpr std::size_t blockBytes = lineBytes * 1024;
    for (std::size_t start = 0; start < bytes.size(); start += blockBytes) {
        const std::string encoded = encodeBase64(bytes.substr(start, blockBytes));
        for (std::size_t at = 0; at < encoded.size(); at += 76) {
            // The CR LF goes before every line except the very first, which leaves none after the
            // last line.
            if (start > 0 || at > 0)
                out.append(crlf);
            out.append(std::string_view(encoded).substr(at, 76));
        }
    }
}

// Used only to reserve the output buffer once. The per-header and per-boundary constants cover the
// ": ", the CR LFs and the "--" markers.
std::size_t serializedSizeBound(const CorvaneMessageBuilder::Part& part) {
    // Folding adds at most one CR LF per space, so three bytes per value byte is an upper bound.
    std::size_t size = 0;
    for (const auto& [name, value] : part.headers)
        size += name.size() + 3 * value.size() + 8;
    size += part.body.size() + 4;
    for (const auto& child : part.children)
        size += serializedSizeBound(child) + (part.boundary ? part.boundary->size() : 0) + 8;
    return size + (part.boundary ? part.boundary->size() + 8 : 0);
}

struct MIMETypeEntry {
    std::string_view extension;
    std::string_view type;
};

// A fixed table rather than the desktop's MIME database, so every machine (and every test) gives
// the same answer and no package is needed.
constexpr MIMETypeEntry mimeTypes[] = {
    {"7z", "application/x-7z-compressed"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eml", "message/rfc822"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"ics", "text/calendar"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"md", "text/markdown"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "text/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"vcf", "text/vcard"},
    {"wav", "audio/wav"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
};

} // namespace

ComposedMessage CorvaneMessageBuilder::build(CorvaneSendRequest request, const UUID& id, Date date,
                                             std::string_view folder, const UUIDSource& uuids) {
    // The from check comes first because checkHeaderSafety and headerList dereference
    // request.from.
    if (!request.from || trimmedBlanks(request.from->email).empty())
        throw CorvaneMessageBuildError::fromNotSet();
    checkHeaderSafety(request);

    ComposedMessage result;
    result.messageID = messageID(request, id);
    // Tags are normalised before the headers are built, so the X-Tags field and result.tags list
    // the same values.
    result.tags = MessageTags::normalizeTags(request.tags);
    const std::vector<Header> headers = headerList(request, result.messageID, date, result.tags);

    std::vector<Part> inlineParts;
    std::vector<Part> attachmentParts;
    for (auto& attachment : request.attachments) {
        // A non-empty Content-ID marks an attachment as inline. Inline parts go into
        // multipart/related next to the body, the others into multipart/mixed.
        const bool isInline = attachment.contentID && !attachment.contentID->empty();
        std::optional<std::string> bytes = decodeAttachmentContent(attachment.content);
        if (!bytes)
            throw CorvaneMessageBuildError::undecodableAttachment(attachment.filename);
        // Neither the Base64 text nor, once encoded, the decoded bytes are kept longer than needed:
        // an attachment may be 50 MiB.
        std::string().swap(attachment.content);
        // The decoded bytes move into attachmentPart and are dropped once the Base64 body is
        // written.
        Part part = attachmentPart(attachment, std::move(*bytes));
        (isInline ? inlineParts : attachmentParts).push_back(std::move(part));
    }

    Part top;
    // With text "hi", html "<p>hi</p>", one inline image and one file, the tree becomes
    // mixed[related[alternative[plain, html], image], file]. With neither text nor html the body
    // is an empty text/plain part.
    if (!request.text.empty() && !request.html.empty()) {
        std::vector<Part> alternatives;
        alternatives.push_back(textPart("plain", request.text));
        alternatives.push_back(textPart("html", request.html));
        top = multipartPart("alternative", std::move(alternatives), uuids);
    } else if (!request.html.empty()) {
        top = textPart("html", request.html);
    } else {
        top = textPart("plain", request.text);
    }
    if (!inlineParts.empty()) {
        // The body goes first in related and in mixed, ahead of the inline parts and attachments.
        inlineParts.insert(inlineParts.begin(), std::move(top));
        top = multipartPart("related", std::move(inlineParts), uuids);
    }
    if (!attachmentParts.empty()) {
        attachmentParts.insert(attachmentParts.begin(), std::move(top));
        top = multipartPart("mixed", std::move(attachmentParts), uuids);
    }

    std::vector<std::string> emails;
    // Bcc addresses join the envelope recipients even though they also reach the header list.
    for (const auto* list : {&request.to, &request.cc, &request.bcc})
        for (const auto& address : *list)
            emails.push_back(address.email);
    result.recipients = uniqueRecipients(emails);
    result.raw = serialize(std::move(top), headers);
    result.envelopeFrom = std::string(trimmedBlanks(request.from->email));
    // If the folder cannot be made into a path component, the message is stored in "api".
    result.folder = sanitizedPathComponent(folder).value_or("api");
    return result;
}

// Display names and custom header values are checked only for NUL. Their line breaks are turned
// into spaces, or the name is Base64-encoded, before they reach the header block. Emails, the
// subject, the Message-Id and attachment fields are written unchanged, so those also reject CR and
// LF.
void CorvaneMessageBuilder::checkHeaderSafety(const CorvaneSendRequest& request) {
    auto checkAddresses = [](const std::vector<CorvaneSendRequest::Address>& addresses,
                             std::string_view member) {
        for (const auto& address : addresses)
            if (hasLineBreakOrNUL(address.email) || hasNUL(address.name))
                throw CorvaneMessageBuildError::lineBreakOrNUL(member);
    };
    // build has already checked that request.from is set, so this dereference has a value. The
    // braces make a one-element vector.
    checkAddresses({*request.from}, "From");
    checkAddresses(request.to, "To");
    checkAddresses(request.cc, "Cc");
    checkAddresses(request.bcc, "Bcc");
    checkAddresses(request.replyTo, "ReplyTo");
    if (hasLineBreakOrNUL(request.subject))
        throw CorvaneMessageBuildError::lineBreakOrNUL("Subject");

    const std::string* customID = nullptr;
    for (const auto& [name, value] : request.headers) {
        if (!isHeaderFieldName(name))
            throw CorvaneMessageBuildError::invalidHeaderName(name);
        if (hasNUL(value))
            throw CorvaneMessageBuildError::lineBreakOrNUL("Headers");
        // Only the first Message-Id in map order is checked for line breaks, because messageID
        // uses only that one.
        if (!customID && isMessageIDName(name))
            customID = &value;
    }
    if (customID && hasLineBreakOrNUL(*customID))
        throw CorvaneMessageBuildError::lineBreakOrNUL("Headers");

    for (const auto& attachment : request.attachments) {
        const bool unsafe = hasLineBreakOrNUL(attachment.filename) ||
                            (attachment.contentType && hasLineBreakOrNUL(*attachment.contentType)) ||
                            (attachment.contentID && hasLineBreakOrNUL(*attachment.contentID));
        if (unsafe)
            throw CorvaneMessageBuildError::lineBreakOrNUL("Attachments");
    }
}

// Only the first header named Message-Id in any case is used. Its value is trimmed, and every
// leading and trailing "<" and ">" is stripped, so "<<abc@x>>" gives "abc@x". A value that is
// empty or all brackets falls back to the lower-case id followed by "@postlark".
std::string CorvaneMessageBuilder::messageID(const CorvaneSendRequest& request, const UUID& id) {
    for (const auto& [name, value] : request.headers) {
        if (!isMessageIDName(name))
            continue;
        std::string_view custom = trimmedBlanks(value);
        const std::size_t first = custom.find_first_not_of("<>");
        if (first == std::string_view::npos)
            break;
        // find_last_not_of cannot be npos here, because first already found a non-bracket
        // character.
        custom = custom.substr(first, custom.find_last_not_of("<>") - first + 1);
        return std::string(custom);
    }
    return lowercaseUUID(id) + "@postlark";
}

std::vector<CorvaneMessageBuilder::Header>
CorvaneMessageBuilder::headerList(const CorvaneSendRequest& request, std::string_view messageID, Date date,
                                  const std::vector<std::string>& tags) {
    // The field order is fixed: Message-Id, Date, From, To, Cc, Bcc, Reply-To, Subject,
    // Mime-Version, X-Tags, then the custom headers sorted by name.
    std::vector<Header> headers;
    headers.emplace_back("Message-Id", std::string("<").append(messageID).append(">"));
    headers.emplace_back("Date", formatDate(date));
    headers.emplace_back("From", request.from ? formatAddress(request.from->name, request.from->email) : "");
    const std::pair<const char*, const std::vector<CorvaneSendRequest::Address>*> lists[] = {
        {"To", &request.to}, {"Cc", &request.cc}, {"Bcc", &request.bcc}, {"Reply-To", &request.replyTo}};
    for (const auto& [name, list] : lists)
        if (!list->empty())
            headers.emplace_back(name, formatAddressList(*list));
    if (!request.subject.empty())
        headers.emplace_back("Subject", encodedWord(request.subject));
    headers.emplace_back("Mime-Version", "1.0");
    // Tags are joined with ", ". For example ["a", "b"] gives "X-Tags: a, b".
    if (!tags.empty()) {
        std::string joined;
        for (const auto& tag : tags)
            joined.append(joined.empty() ? "" : ", ").append(tag);
        headers.emplace_back("X-Tags", std::move(joined));
    }
    for (auto& header : customHeaders(request.headers))
        headers.push_back(std::move(header));
    return headers;
}

std::vector<CorvaneMessageBuilder::Header>
CorvaneMessageBuilder::customHeaders(const std::map<std::string, std::string>& headers) {
    std::vector<Header> result;
    // std::map already orders the names by plain byte comparison.
    for (const auto& [name, value] : headers) {
        std::string canonical = canonicalHeaderName(name);
        const std::string lowered = CaseFolding::lowercased(canonical);
        // Names are compared in lower case, so any spelling of a reserved field is dropped and
        // cannot duplicate a field headerList already writes.
        if (std::find(reservedHeaderNames.begin(), reservedHeaderNames.end(), lowered) !=
            reservedHeaderNames.end())
            continue;
        // Message-Id is always written by headerList as the first field, so any custom copy is
        // skipped here.
        if (isMessageIDName(canonical))
            continue;
        // Line breaks are turned into spaces before trimming, so a value ending in CR LF loses
        // them entirely and an inner one becomes a blank.
        result.emplace_back(std::move(canonical), std::string(trimmedBlanks(lineBreaksAsSpaces(value))));
    }
    return result;
}

// Pure ASCII is returned unchanged. Other text is split at grapheme boundaries into chunks of at
// most encodedWordBytes bytes, so no UTF-8 sequence or combined character is cut. Each chunk
// becomes "=?utf-8?b?...?=", joined by single spaces. A single grapheme longer than the limit
// still forms one whole chunk.
std::string CorvaneMessageBuilder::encodedWord(std::string_view text) {
    if (isASCII(text))
        return std::string(text);
    std::string result;
    std::size_t chunkStart = 0;
    std::size_t chunkLength = 0;
    auto closeChunk = [&] {
        if (chunkLength == 0)
            return;
        if (!result.empty())
            result.push_back(' ');
        result.append("=?utf-8?b?").append(encodeBase64(text.substr(chunkStart, chunkLength))).append("?=");
    };
    Graphemes::forEach(text, [&](std::string_view character) {
        if (chunkLength > 0 && chunkLength + character.size() > encodedWordBytes) {
            closeChunk();
            // The new chunk starts at this grapheme's own offset in text, and its length is added
            // just below.
            chunkStart = static_cast<std::size_t>(character.data() - text.data());
            chunkLength = 0;
        }
        chunkLength += character.size();
        return true;
    });
    closeChunk();
    return result;
}

// A blank name gives "<addr>". A non-ASCII name becomes encoded words. An ASCII name is quoted
// with backslashes and quotes escaped, so the name A "B" and the address a@x give "A \"B\"" <a@x>.
std::string CorvaneMessageBuilder::formatAddress(std::string_view name, std::string_view email) {
    const std::string_view address = trimmedBlanks(email);
    const std::string_view trimmedName = trimmedBlanks(name);
    if (trimmedName.empty())
        return std::string("<").append(address).append(">");
    if (!isASCII(trimmedName))
        return encodedWord(trimmedName) + " <" + std::string(address) + ">";
    // Line breaks become spaces and the result is trimmed again, so a CR or LF at either end does
    // not leave a blank inside the quotes.
    const std::string flat = lineBreaksAsSpaces(trimmedName);
    return std::string("\"")
        .append(quotedStringContent(trimmedBlanks(flat)))
        .append("\" <")
        .append(address)
        .append(">");
}

std::string
CorvaneMessageBuilder::formatAddressList(const std::vector<CorvaneSendRequest::Address>& addresses) {
    std::string result;
    for (const auto& address : addresses) {
        // Blank addresses are skipped without leaving an empty ", " gap.
        if (trimmedBlanks(address.email).empty())
            continue;
        if (!result.empty())
            result.append(", ");
        result.append(formatAddress(address.name, address.email));
    }
    return result;
}

std::string CorvaneMessageBuilder::formatDate(Date date) {
    // By hand rather than strftime: %a and %b follow LC_TIME, and the names must stay English.
    static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Fractional seconds are floored, so the date never reads later than the instant given.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm local{};
    // If local time cannot be computed, the Date field is written with an empty value.
    if (!localtime_r(&seconds, &local))
        return std::string();
    // The offset is split into hours and minutes from its absolute value and signed separately.
    // For example, tm_gmtoff -16200 gives 270 minutes, written as "-0430".
    const long offsetMinutes = std::labs(local.tm_gmtoff) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", weekdays[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_gmtoff < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string CorvaneMessageBuilder::foldHeader(std::string_view name, std::string_view value) {
    std::string result;
    result.reserve(name.size() + value.size() + 4);
    result.append(name).append(": ").append(value);
    // The limit counts "Name: value" without the CR LF.
    if (result.size() <= maxHeaderLineBytes)
        return result.append(crlf);

    // A line break goes only before a space that a non-blank follows, so every continuation line
    // is one space and then text: removing the CR LFs gives back the value exactly, and so does a
    // reader that turns a line break and the blanks after it into one space. The pieces between
    // such points are kept whole; a run of spaces before a break stays at the end of its line.
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const std::string_view line(result);
    std::string folded;
    folded.reserve(result.size() + result.size() / 8 + 2);
    // The colon is written on its own; the space after it starts the first piece, since pieceStart
    // points at it.
    folded.append(name).append(":");
    std::size_t lineLength = folded.size();
    // The first piece always stays on the name's line, so a field is never broken directly after
    // its colon.
    bool endsWithColon = true; // no break right after the field name or after "label:"
    std::size_t pieceStart = name.size() + 1;
    auto appendPiece = [&](std::size_t pieceEnd) {
        const std::string_view piece = line.substr(pieceStart, pieceEnd - pieceStart);
        // A piece longer than the limit is still kept whole, so such a line can pass
        // maxHeaderLineBytes.
        if (!endsWithColon && lineLength + piece.size() > maxHeaderLineBytes) {
            folded.append(crlf);
            lineLength = 0;
        }
        folded.append(piece);
        lineLength += piece.size();
        // Trailing blanks are skipped, so "label:  " still counts as ending with a colon.
        for (std::size_t i = piece.size(); i > 0; --i) {
            if (isBlank(piece[i - 1]))
                continue;
            endsWithColon = piece[i - 1] == ':';
            break;
        }
        pieceStart = pieceEnd;
    };
    // The scan starts after the space that follows the colon and stops before the last byte, so
    // each break point has a following character to check.
    for (std::size_t pos = pieceStart + 1; pos + 1 < line.size(); ++pos)
        if (line[pos] == ' ' && !isBlank(line[pos + 1]))
            appendPiece(pos);
    appendPiece(line.size());
    return folded.append(crlf);
}

CorvaneMessageBuilder::Part CorvaneMessageBuilder::textPart(std::string_view subtype, std::string_view text) {
    Part part;
    part.headers.emplace_back("Content-Type", "text/" + std::string(subtype) + "; charset=utf-8");
    // CR LF is first reduced to LF so that only a bare CR remains to force quoted-printable. A
    // plain body is later rebuilt with CR LF throughout.
    const std::string normalised = TextEditing::replacingAll(text, "\r\n", "\n");
    if (needsQuotedPrintable(normalised)) {
        part.headers.emplace_back("Content-Transfer-Encoding", "quoted-printable");
        part.body = quotedPrintable(normalised);
        return part;
    }
    part.body = TextEditing::replacingAll(normalised, "\n", "\r\n");
    return part;
}

CorvaneMessageBuilder::Part CorvaneMessageBuilder::multipartPart(std::string_view subtype,
                                                                 std::vector<Part> children,
                                                                 const UUIDSource& uuids) {
    Part part;
    // Each multipart level calls uuids once for its own boundary. The boundary is quoted in
    // Content-Type and bare in the delimiter lines.
    part.boundary = "postlark-" + lowercaseUUID(uuids());
    part.headers.emplace_back("Content-Type",
                              "multipart/" + std::string(subtype) + "; boundary=\"" + *part.boundary + "\"");
    part.children = std::move(children);
    return part;
}

CorvaneMessageBuilder::Part
CorvaneMessageBuilder::attachmentPart(const CorvaneSendRequest::Attachment& attachment) {
    std::optional<std::string> bytes = decodeAttachmentContent(attachment.content);
    if (!bytes)
        throw CorvaneMessageBuildError::undecodableAttachment(attachment.filename);
    return attachmentPart(attachment, std::move(*bytes));
}

CorvaneMessageBuilder::Part
CorvaneMessageBuilder::attachmentPart(const CorvaneSendRequest::Attachment& attachment, std::string bytes) {
    // An empty filename becomes "attachment", both in the quoted name and for the type lookup.
    const std::string name = attachment.filename.empty() ? std::string("attachment") : attachment.filename;
    const bool hasContentID = attachment.contentID && !attachment.contentID->empty();
    const std::string type =
        attachment.contentType && !attachment.contentType->empty() ? *attachment.contentType : mimeType(name);
    const std::string quotedName = std::string("\"").append(quotedStringContent(name)).append("\"");

    Part part;
    part.headers.emplace_back("Content-Type", type + "; name=" + quotedName);
    part.headers.emplace_back("Content-Transfer-Encoding", "base64");
    part.headers.emplace_back("Content-Disposition", std::string(hasContentID ? "inline" : "attachment") +
                                                         "; filename=" + quotedName);
    if (hasContentID)
        part.headers.emplace_back("Content-Id", "<" + *attachment.contentID + ">");
    // The body is estimated as ceil(n/3)*4 Base64 characters, plus two bytes of CR LF per
    // 76-character line, plus slack.
    part.body.reserve((bytes.size() + 2) / 3 * 4 / 76 * 78 + 80);
    appendBase64Lines(part.body, bytes);
    return part;
}

std::optional<std::string> CorvaneMessageBuilder::decodeAttachmentContent(std::string_view content) {
    // Decodes in blocks of kept characters rather than building a filtered copy of the whole
    // content; only the last block may hold the "=" fill.
    static constexpr std::size_t blockCharacters = 4 * 16 * 1024;
    std::string decoded;
    decoded.reserve(content.size() / 4 * 3 + 3);
    std::string block;
    block.reserve(blockCharacters);
    auto flush = [&](bool last) {
        // An "=" inside a block that is not the last fails the whole decode, because fill is only
        // valid at the very end.
        if (!last && block.find('=') != std::string::npos)
            return false;
        std::optional<std::string> bytes = decodeBase64(block, Base64Skip::nothing);
        if (!bytes)
            return false;
        decoded.append(*bytes);
        block.clear();
        return true;
    };
    static const auto kept = [] {
        std::array<bool, 256> table{};
        // Characters outside the Base64 alphabet and "=" are silently dropped, such as the line
        // breaks and spaces of wrapped Base64.
        for (int c = 0; c < 256; ++c)
            table[static_cast<std::size_t>(c)] = c == '=' || base64DigitValue(static_cast<char>(c)) >= 0;
        return table;
    }();
    auto isKept = [](char c) { return kept[static_cast<unsigned char>(c)]; };
    // Runs of kept characters are copied whole; the content is mostly one long run.
    std::size_t pos = 0;
    while (pos < content.size()) {
        if (!isKept(content[pos])) {
            ++pos;
            continue;
        }
        // A full block is flushed only once another kept character arrives, so the final full
        // block reaches flush(true) and may hold the fill.
        if (block.size() == blockCharacters && !flush(false))
            return std::nullopt;
        std::size_t end = pos;
        // The run is capped at the room left, so the block never grows past blockCharacters.
        const std::size_t limit = std::min(content.size(), pos + (blockCharacters - block.size()));
        while (end < limit && isKept(content[end]))
            ++end;
        block.append(content.substr(pos, end - pos));
        pos = end;
    }
    if (!flush(true))
        return std::nullopt;
    return decoded;
}

std::string CorvaneMessageBuilder::mimeType(std::string_view fileName) {
    // Only the last path component is used, and its extension is taken after the last dot and
    // lower-cased. So "Photos/IMG.JPG" gives image/jpeg, "a.tar.gz" gives application/gzip, and a
    // name with no dot or an unlisted extension gives application/octet-stream.
    const std::size_t slash = fileName.rfind('/');
    const std::string_view component =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    const std::string extension = CaseFolding::asciiLowercased(component.substr(dot + 1));
    for (const auto& entry : mimeTypes)
        if (entry.extension == extension)
            return std::string(entry.type);
    return "application/octet-stream";
}

std::string CorvaneMessageBuilder::quotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 16);
    std::size_t start = 0;
    // Each LF-separated line is encoded on its own and followed by a hard CR LF. Text ending in LF
    // therefore ends with an empty encoded line after the final CR LF.
    while (true) {
        const std::size_t end = text.find('\n', start);
        // For the last line, a length of npos takes the rest of the text.
        appendQuotedPrintableLine(out, text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return out;
        out.append(crlf);
        start = end + 1;
    }
}

std::string CorvaneMessageBuilder::quotedPrintableLine(std::string_view line) {
    std::string out;
    appendQuotedPrintableLine(out, line);
    return out;
}

// The message headers come first, then the top part's own headers such as Content-Type, one blank
// line, and the body. The top part's headers therefore become part of the message header block.
std::string CorvaneMessageBuilder::serialize(Part top, const std::vector<Header>& headers) {
    std::string out;
    std::size_t bound = serializedSizeBound(top) + 2;
    for (const auto& [name, value] : headers)
        bound += name.size() + 3 * value.size() + 8;
    out.reserve(bound);
    for (const auto& [name, value] : headers)
        out.append(foldHeader(name, value));
    for (const auto& [name, value] : top.headers)
        out.append(foldHeader(name, value));
    out.append(crlf);
    serializeBody(top, out);
    return out;
}

// A leaf part's body is appended and then released, so serializing consumes the bodies of the tree
// passed in. A multipart writes "--boundary", the child's headers, a blank line, the child's body
// and a CR LF for each child, then closes with "--boundary--".
void CorvaneMessageBuilder::serializeBody(Part& part, std::string& out) {
    if (!part.boundary) {
        out.append(part.body);
        std::string().swap(part.body);
        return;
    }
    for (auto& child : part.children) {
        out.append("--").append(*part.boundary).append(crlf);
        for (const auto& [name, value] : child.headers)
            out.append(foldHeader(name, value));
        out.append(crlf);
        serializeBody(child, out);
        out.append(crlf);
    }
    out.append("--").append(*part.boundary).append("--").append(crlf);
}

std::vector<std::string> CorvaneMessageBuilder::uniqueRecipients(const std::vector<std::string>& emails) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& email : emails) {
        const std::string_view trimmed = trimmedBlanks(email);
        if (trimmed.empty())
            continue;
        if (!seen.insert(CaseFolding::lowercased(trimmed)).second)
            continue;
        result.emplace_back(trimmed);
    }
    return result;
}

} // namespace postlark

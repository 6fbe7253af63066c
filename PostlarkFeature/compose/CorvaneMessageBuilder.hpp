// CorvaneMessageBuilder.hpp - composes a raw RFC 5322 / MIME message from a send request.
#pragma once

#include "compose/ComposedMessage.hpp"
#include "compose/CorvaneMessageBuildError.hpp"
#include "compose/CorvaneSendRequest.hpp"
#include "model/Date.hpp"
#include "model/UUID.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// Turns a `CorvaneSendRequest` into the bytes of a message that the store takes like captured
/// mail: header block, then a MIME tree of text, HTML and attachments. A namespace of pure
/// operations: no state, no files; `build` may run on any thread, concurrently with itself.
///
/// Errors: `build` throws `CorvaneMessageBuildError` (no sender, a header that would let the request
/// write its own header lines, attachment content that is not Base64) and nothing else of its own.
/// Every routine is linear in its input, since an attachment may be 50 MiB.
struct CorvaneMessageBuilder {
    /// One header field as written: name, then the unfolded value.
    using Header = std::pair<std::string, std::string>;
    /// Where boundaries come from; tests fix them.
    using UUIDSource = std::function<UUID()>;

    /// One node of the MIME tree.
    struct Part {
        std::vector<Header> headers;
        /// The encoded body of a leaf; empty for a multipart part.
        std::string body;
        std::vector<Part> children;
        /// Present exactly for a multipart part.
        std::optional<std::string> boundary;
    };

    /// Names a custom request header may not set (lower case); Message-Id is handled on its own.
    static constexpr std::array<std::string_view, 10> reservedHeaderNames = {
        "content-type", "content-transfer-encoding",
        "mime-version", "from",
        "to",           "cc",
        "bcc",          "reply-to",
        "subject",      "date"};
    /// Text bytes per encoded word, so that the word stays within 75 characters.
    static constexpr std::size_t encodedWordBytes = (75 - 10 - 2) / 4 * 3;
    /// The longest header line left unfolded.
    static constexpr std::size_t maxHeaderLineBytes = 78;
    /// Text lines longer than this force quoted-printable.
    static constexpr std::size_t maxTextLineBytes = 998;

    /// The whole message. `id` only feeds a generated Message-Id, `date` is the Date field,
    /// `folder` the mailbox (made a safe path component, "api" when nothing is left). The request
    /// is taken by value so attachment content can be released as soon as it is encoded.
    static ComposedMessage build(CorvaneSendRequest request, const UUID& id, Date date,
                                 std::string_view folder, const UUIDSource& uuids = &UUID::random);

    // Header block.
    /// Refuses a request that could write header lines of its own: a header name that is not a
    /// token, a line break or NUL in the subject, an e-mail address, the Message-Id or an
    /// attachment's labels, a NUL in a display name or a custom value.
    static void checkHeaderSafety(const CorvaneSendRequest& request);
    /// A custom Message-Id (brackets and blanks stripped) when it leaves something, else
    /// "<lower-case id>@postlark"; never with angle brackets.
    static std::string messageID(const CorvaneSendRequest& request, const UUID& id);
    /// The message's own fields in output order (the top part's fields follow them).
    static std::vector<Header> headerList(const CorvaneSendRequest& request, std::string_view messageID,
                                          Date date, const std::vector<std::string>& tags);
    /// The custom fields: sorted by request name, names canonical, reserved names and Message-Id
    /// dropped, CR and LF as spaces, blanks trimmed.
    static std::vector<Header> customHeaders(const std::map<std::string, std::string>& headers);
    /// The text itself when it is ASCII, else RFC 2047 B-words of whole characters.
    static std::string encodedWord(std::string_view text);
    static std::string formatAddress(std::string_view name, std::string_view email);
    /// Entries with a blank e-mail are left out; ", " between the rest.
    static std::string formatAddressList(const std::vector<CorvaneSendRequest::Address>& addresses);
    /// "Tue, 05 Mar 2024 14:07:09 +0100" in the local time zone, with English names whatever the locale.
    static std::string formatDate(Date date);
    /// "name: value" and CR LF, folded before runs of spaces when longer than 78 bytes, so that
    /// removing the inserted CR LFs gives back the line exactly.
    static std::string foldHeader(std::string_view name, std::string_view value);

    // MIME tree.
    /// text/<subtype> in UTF-8; unencoded when that is safe, quoted-printable otherwise.
    static Part textPart(std::string_view subtype, std::string_view text);
    /// multipart/<subtype> with a fresh "postlark-<uuid>" boundary.
    static Part multipartPart(std::string_view subtype, std::vector<Part> children, const UUIDSource& uuids);
    /// A base64 leaf; throws `undecodableAttachment` when the content does not decode.
    static Part attachmentPart(const CorvaneSendRequest::Attachment& attachment);
    /// The leaf for already decoded bytes (the attachment's content is not looked at).
    static Part attachmentPart(const CorvaneSendRequest::Attachment& attachment, std::string bytes);
    /// The attachment content without characters outside the Base64 alphabet, decoded strictly;
    /// nothing when that fails.
    static std::optional<std::string> decodeAttachmentContent(std::string_view content);
    /// The MIME type for a file name's extension from a fixed table, else application/octet-stream.
    static std::string mimeType(std::string_view fileName);
    /// Quoted-printable of text whose line breaks are LF; hard breaks become CR LF.
    static std::string quotedPrintable(std::string_view text);
    static std::string quotedPrintableLine(std::string_view line);
    /// Header list, top part fields, empty line, body. Consumes the tree, so each leaf's bytes are
    /// released once copied.
    static std::string serialize(Part top, const std::vector<Header>& headers);
    /// Appends the body of `part` (recursively for multiparts) and releases the leaf bytes.
    static void serializeBody(Part& part, std::string& out);
    /// E-mails trimmed, blanks dropped, each address once ignoring case (first spelling wins).
    static std::vector<std::string> uniqueRecipients(const std::vector<std::string>& emails);
};

} // namespace postlark

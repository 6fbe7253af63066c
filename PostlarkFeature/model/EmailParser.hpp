// EmailParser.hpp - turns the raw bytes of one captured message into a ParsedEmail.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// One attachment part as the parser found it.
struct ParsedAttachment {
    std::string fileName; ///< safe as one path component, never empty
    std::string mimeType; ///< "type/subtype", or "application/octet-stream"
    std::string data;     ///< the body bytes with the transfer encoding undone
    std::optional<std::string> contentID;
    std::string partID; ///< 1, 2, 2.1 ...
    std::optional<std::string> disposition;

    friend bool operator==(const ParsedAttachment&, const ParsedAttachment&) = default;
};

/// What the parser makes of one raw message.
struct ParsedEmail {
    std::string subject;
    std::optional<std::string> htmlBody;
    std::optional<std::string> textBody;
    std::optional<std::string> bodyPreview;
    std::optional<std::string> plainTextBody;
    std::map<std::string, std::string> headers;
    std::vector<ParsedAttachment> attachments;
};

/// The MIME parser's failure when a message's structure cannot be parsed at all.
class MIMEParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Stateless: one instance may be kept and used for many messages, from any number of threads.
class EmailParser {
public:
    /// Parses the complete raw message, given as the bytes exactly as received. Bytes become text
    /// only where text is wanted: header values are repaired to UTF-8 and then have their encoded
    /// words decoded; a body without charset or in UTF-8 is read as UTF-8 with stray bytes replaced,
    /// a body in another charset is converted from it (an unknown charset or invalid bytes drop
    /// that body). Attachment data are the exact decoded bytes.
    /// Throws MIMEParseError when the structure cannot be parsed.
    ParsedEmail parse(std::string_view raw) const;

    /// The plain text and the 200-character preview derived from the bodies (each may be absent).
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    plainTextAndPreview(const std::optional<std::string>& textBody,
                        const std::optional<std::string>& htmlBody);
    /// Decodes the HTML character references of `text`.
    static std::string decodeHTMLEntities(std::string_view text);
    /// The first `limit` characters (grapheme clusters) of `text` as a preview.
    static std::string makePreview(std::string_view text, std::size_t limit);
};

} // namespace postlark

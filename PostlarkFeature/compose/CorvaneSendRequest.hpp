// CorvaneSendRequest.hpp - the body of a send request in Corvane's format, decoded from JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// What a client asks the send route to compose. Decoding only shapes the data: every member is
/// optional, member names match without regard to case (Unicode), and nothing is validated; the
/// builder refuses what cannot become a message. A plain value.
///
/// Decoding never throws: a body that is not JSON, not an object, or holds a member of the wrong
/// JSON type gives nothing.
struct CorvaneSendRequest {
    /// A display name and an e-mail address, each possibly empty.
    struct Address {
        std::string name;
        std::string email;

        /// A string value: the first address `AddressParser::parseList` finds, else an empty name
        /// and the text trimmed of blanks.
        static Address fromString(std::string_view text);

        friend bool operator==(const Address&, const Address&) = default;
    };

    /// One attachment: its bytes in Base64 (not yet decoded) and how to label them.
    struct Attachment {
        std::string content;
        std::string filename;
        std::optional<std::string> contentType;
        std::optional<std::string> contentID;

        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    std::optional<Address> from;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;
    std::vector<Address> replyTo;
    std::string subject;
    std::string text;
    std::string html;
    std::map<std::string, std::string> headers;
    std::vector<Attachment> attachments;
    std::vector<std::string> tags;

    /// The request of a JSON body; nothing when the body is not JSON (numbers out of range and any
    /// depth of nesting included) or does not decode.
    static std::optional<CorvaneSendRequest> parse(std::string_view body);
    /// The request of a JSON document, whose strings are moved out rather than copied; nothing
    /// when it does not decode.
    static std::optional<CorvaneSendRequest> fromJSON(nlohmann::json document);

    friend bool operator==(const CorvaneSendRequest&, const CorvaneSendRequest&) = default;
};

} // namespace postlark

// CorvaneSendRequest.cpp - the body of a send request in Corvane's format, decoded from JSON.
#include "compose/CorvaneSendRequest.hpp"

#include "model/AddressParser.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <utility>

namespace postlark {

namespace {

using JSON = nlohmann::json;

/// A member of the wrong JSON type somewhere in the document.
struct DecodingFailure {};

/// Builds the document as nlohmann's own DOM parser does, but moves each string out of the
/// reader's buffer instead of copying it: attachment content may be 70 MB of Base64.
class MovingDOMBuilder {
public:
    explicit MovingDOMBuilder(JSON& root) : root_(root) {}

    bool null() { return place(nullptr), true; }
    bool boolean(bool value) { return place(value), true; }
    bool number_integer(JSON::number_integer_t value) { return place(value), true; }
    bool number_unsigned(JSON::number_unsigned_t value) { return place(value), true; }
    bool number_float(JSON::number_float_t value, const JSON::string_t&) { return place(value), true; }
    bool string(JSON::string_t& value) { return place(std::move(value)), true; }
    bool binary(JSON::binary_t& value) { return place(JSON::binary(std::move(value))), true; }
    bool start_object(std::size_t) { return open(JSON::value_t::object); }
    bool start_array(std::size_t) { return open(JSON::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(JSON::string_t& name) {
        // A repeated name overwrites the earlier value, as in nlohmann's DOM.
        member_ = &(*open_.back())[name];
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    JSON* place(JSON value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JSON& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool open(JSON::value_t type) {
        // Only the innermost open container grows, so the pointers kept here stay valid.
        open_.push_back(place(JSON(type)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    JSON& root_;
    std::vector<JSON*> open_;
    JSON* member_ = nullptr;
};

/// The first member (in the reader's key order) whose name equals `name` ignoring case; nullptr
/// when there is none or its value is null, both of which mean "absent".
JSON* member(JSON& object, std::string_view name) {
    for (auto& [key, value] : object.items()) {
        if (!CaseFolding::equalIgnoringCase(key, name))
            continue;
        return value.is_null() ? nullptr : &value;
    }
    return nullptr;
}

std::string takeString(JSON& value) {
    if (!value.is_string())
        throw DecodingFailure{};
    return std::move(value.get_ref<std::string&>());
}

std::string stringMember(JSON& object, std::string_view name) {
    JSON* value = member(object, name);
    return value ? takeString(*value) : std::string();
}

std::optional<std::string> optionalStringMember(JSON& object, std::string_view name) {
    JSON* value = member(object, name);
    if (!value)
        return std::nullopt;
    return takeString(*value);
}

JSON& requireObject(JSON& value) {
    if (!value.is_object())
        throw DecodingFailure{};
    return value;
}

CorvaneSendRequest::Address takeAddress(JSON& value) {
    if (value.is_string())
        return CorvaneSendRequest::Address::fromString(value.get_ref<const std::string&>());
    JSON& object = requireObject(value);
    CorvaneSendRequest::Address address;
    address.name = stringMember(object, "Name");
    address.email = stringMember(object, "Email");
    return address;
}

CorvaneSendRequest::Attachment takeAttachment(JSON& value) {
    JSON& object = requireObject(value);
    CorvaneSendRequest::Attachment attachment;
    attachment.content = stringMember(object, "Content");
    attachment.filename = stringMember(object, "Filename");
    attachment.contentType = optionalStringMember(object, "ContentType");
    attachment.contentID = optionalStringMember(object, "ContentID");
    return attachment;
}

/// A list member, each element through `take`; absent or null gives an empty list.
template <typename Take> auto listMember(JSON& object, std::string_view name, Take take) {
    std::vector<decltype(take(std::declval<JSON&>()))> list;
    JSON* value = member(object, name);
    if (!value)
        return list;
    if (!value->is_array())
        throw DecodingFailure{};
    list.reserve(value->size());
    for (JSON& element : *value)
        list.push_back(take(element));
    return list;
}

std::map<std::string, std::string> headersMember(JSON& object) {
    std::map<std::string, std::string> headers;
    JSON* value = member(object, "Headers");
    if (!value)
        return headers;
    for (auto& [name, headerValue] : requireObject(*value).items())
        headers.emplace(name, takeString(headerValue));
    return headers;
}

} // namespace

CorvaneSendRequest::Address CorvaneSendRequest::Address::fromString(std::string_view text) {
    auto addresses = AddressParser::parseList(text);
    if (!addresses.empty())
        return Address{std::move(addresses.front().name), std::move(addresses.front().address)};
    return Address{std::string(), std::string(UnicodeSets::trimmed(text, &UnicodeSets::isBlank))};
}

std::optional<CorvaneSendRequest> CorvaneSendRequest::parse(std::string_view body) {
    try {
        JSON document;
        MovingDOMBuilder builder(document);
        if (!JSON::sax_parse(body, &builder))
            return std::nullopt;
        return fromJSON(std::move(document));
    } catch (const JSON::exception&) {
        // Syntax errors, invalid UTF-8 and numbers out of range (1e400), wherever they stand.
        return std::nullopt;
    }
}

std::optional<CorvaneSendRequest> CorvaneSendRequest::fromJSON(JSON document) {
    if (!document.is_object())
        return std::nullopt;
    try {
        CorvaneSendRequest request;
        if (JSON* from = member(document, "From"))
            request.from = takeAddress(*from);
        request.to = listMember(document, "To", takeAddress);
        request.cc = listMember(document, "Cc", takeAddress);
        request.bcc = listMember(document, "Bcc", takeAddress);
        request.replyTo = listMember(document, "ReplyTo", takeAddress);
        request.subject = stringMember(document, "Subject");
        request.text = stringMember(document, "Text");
        request.html = stringMember(document, "HTML");
        request.headers = headersMember(document);
        request.attachments = listMember(document, "Attachments", takeAttachment);
        request.tags = listMember(document, "Tags", takeString);
        return request;
    } catch (const DecodingFailure&) {
        return std::nullopt;
    }
}

} // namespace postlark

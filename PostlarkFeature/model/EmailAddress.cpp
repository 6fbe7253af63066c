// EmailAddress.cpp - the JSON form of an address record.
#include "model/EmailAddress.hpp"

#include "model/RecordDecodingError.hpp"

namespace postlark {

namespace {

// A missing key or any non-string value, null included, throws and names the key; no default is
// put in its place.
std::string requiredString(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw RecordDecodingError(std::string("address record: \"") + key + "\" missing or not a string");
    return it->get<std::string>();
}

} // namespace

void to_json(nlohmann::json& json, const EmailAddress& address) {
    json = nlohmann::json{{"name", address.name}, {"address", address.address}};
}

void from_json(const nlohmann::json& json, EmailAddress& address) {
    // The object check comes first, so a non-object gets its own message. Since name is assigned
    // before address is checked, a bad address leaves name already overwritten.
    if (!json.is_object())
        throw RecordDecodingError("address record: not an object");
    address.name = requiredString(json, "name");
    address.address = requiredString(json, "address");
}

} // namespace postlark

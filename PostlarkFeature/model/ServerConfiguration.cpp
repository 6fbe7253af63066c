// ServerConfiguration.cpp - the persisted settings of the SMTP and HTTP API listeners.
#include "model/ServerConfiguration.hpp"

#include "platform/UserDefaults.hpp"

#include <cmath>
#include <limits>

namespace postlark {

using nlohmann::json;

ServerConfiguration ServerConfiguration::load(const UserDefaults& defaults) {
    ServerConfiguration configuration;
    if (auto text = defaults.string(DefaultsKey::bindAddress))
        configuration.bindAddress = std::move(*text);
    if (auto number = defaults.integer(DefaultsKey::port))
        configuration.port = *number;
    if (auto flag = defaults.boolean(DefaultsKey::autoStart))
        configuration.autoStart = *flag;
    if (auto flag = defaults.boolean(DefaultsKey::apiEnabled))
        configuration.apiEnabled = *flag;
    if (auto number = defaults.integer(DefaultsKey::apiPort))
        configuration.apiPort = *number;
    if (auto text = defaults.string(DefaultsKey::apiBindAddress))
        configuration.apiBindAddress = std::move(*text);
    // A stored empty token counts as missing, so apiToken stays absent rather than holding "".
    if (auto token = defaults.string(DefaultsKey::apiToken); token && !token->empty())
        configuration.apiToken = std::move(*token);
    return configuration;
}

void ServerConfiguration::save(UserDefaults& defaults) const {
    defaults.setString(DefaultsKey::bindAddress, bindAddress);
    defaults.setInteger(DefaultsKey::port, port);
    defaults.setBoolean(DefaultsKey::autoStart, autoStart);
    defaults.setBoolean(DefaultsKey::apiEnabled, apiEnabled);
    defaults.setInteger(DefaultsKey::apiPort, apiPort);
    defaults.setString(DefaultsKey::apiBindAddress, apiBindAddress);
    // This mirrors load, so saving and then loading never produces a present but empty token.
    if (apiToken && !apiToken->empty())
        defaults.setString(DefaultsKey::apiToken, *apiToken);
    else
        defaults.remove(DefaultsKey::apiToken);
}

// Unlike save, a present but empty token is still written as "". Decode reads it back as a present
// empty string, so encode followed by decode keeps the optional exactly as it was.
json ServerConfiguration::encode() const {
    json object = json::object();
    object["bindAddress"] = bindAddress;
    object["port"] = port;
    object["autoStart"] = autoStart;
    object["apiEnabled"] = apiEnabled;
    object["apiPort"] = apiPort;
    object["apiBindAddress"] = apiBindAddress;
    if (apiToken)
        object["apiToken"] = *apiToken;
    return object;
}

namespace {

// The message quotes the key, for example "\"port\": expected a 64-bit integer".
[[noreturn]] void typeMismatch(std::string_view key, std::string_view expected) {
    throw RecordDecodingError("\"" + std::string(key) + "\": expected " + std::string(expected));
}

/// The value under `key`, or nullptr when it is missing or null.
const json* present(const json& object, std::string_view key) {
    // Treating null like a missing key lets the caller keep its default; {"port": null} leaves
    // port at 1025.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void readString(const json& object, std::string_view key, std::string& field) {
    if (const json* value = present(object, key)) {
        if (!value->is_string())
            typeMismatch(key, "a string");
        field = value->get<std::string>();
    }
}

void readBool(const json& object, std::string_view key, bool& field) {
    if (const json* value = present(object, key)) {
        if (!value->is_boolean())
            typeMismatch(key, "a boolean");
        field = value->get<bool>();
    }
}

/// An integer, or a number without fraction that fits 64 bits.
void readInteger(const json& object, std::string_view key, std::int64_t& field) {
    const json* value = present(object, key);
    if (value == nullptr)
        return;
    // Unsigned is checked first because nlohmann::json also reports non-negative integers as
    // integers. Without this check, a value above the int64 maximum, such as 18446744073709551615,
    // would be converted by get<int64_t> instead of rejected.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            typeMismatch(key, "a 64-bit integer");
        field = static_cast<std::int64_t>(number);
        return;
    }
    if (value->is_number_integer()) {
        field = value->get<std::int64_t>();
        return;
    }
    // A float is accepted only when it is whole and within [-2^63, 2^63). So 1025.0 gives 1025 and
    // 1025.5 fails. NaN fails the trunc equality and the infinities fail the range test. The upper
    // bound is exclusive because 2^63 itself does not fit in int64.
    if (value->is_number_float()) {
        double number = value->get<double>();
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            field = static_cast<std::int64_t>(number);
            return;
        }
    }
    // Reached for strings, booleans, arrays, objects and rejected floats.
    typeMismatch(key, "a 64-bit integer");
}

} // namespace

// Keys absent from the JSON keep the defaults of the fresh value. The first mistyped key throws,
// so a partly filled configuration is never returned.
ServerConfiguration ServerConfiguration::decode(const json& object) {
    if (!object.is_object())
        throw RecordDecodingError("server configuration: expected a JSON object");
    ServerConfiguration configuration;
    readString(object, "bindAddress", configuration.bindAddress);
    readInteger(object, "port", configuration.port);
    readBool(object, "autoStart", configuration.autoStart);
    readBool(object, "apiEnabled", configuration.apiEnabled);
    readInteger(object, "apiPort", configuration.apiPort);
    readString(object, "apiBindAddress", configuration.apiBindAddress);
    // Read inline because the field is optional; unlike load, an empty string here is kept as a
    // present empty token.
    if (const json* token = present(object, "apiToken")) {
        if (!token->is_string())
            typeMismatch("apiToken", "a string");
        configuration.apiToken = token->get<std::string>();
    }
    return configuration;
}

} // namespace postlark

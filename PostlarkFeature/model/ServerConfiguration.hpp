// ServerConfiguration.hpp - the persisted settings of the SMTP and HTTP API listeners.
#pragma once

#include "model/RecordDecodingError.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

class UserDefaults;

/// The settings record of both listeners: a plain value. Nothing is validated here; a port outside
/// 1-65535 or an empty address passes through unchanged (the settings window refuses them).
struct ServerConfiguration {
    /// The user-defaults keys of the seven fields.
    struct DefaultsKey {
        static constexpr std::string_view bindAddress = "Postlark.BindAddress";
        static constexpr std::string_view port = "Postlark.Port";
        static constexpr std::string_view autoStart = "Postlark.AutoStart";
        static constexpr std::string_view apiEnabled = "Postlark.APIEnabled";
        static constexpr std::string_view apiPort = "Postlark.APIPort";
        static constexpr std::string_view apiBindAddress = "Postlark.APIBindAddress";
        static constexpr std::string_view apiToken = "Postlark.APIToken";
    };

    std::string bindAddress = "127.0.0.1";
    std::int64_t port = 1025;
    bool autoStart = true;
    bool apiEnabled = false;
    std::int64_t apiPort = 8025;
    std::string apiBindAddress = "127.0.0.1";
    /// The token the HTTP API demands; absent means none.
    std::optional<std::string> apiToken;

    /// The stored configuration; every missing or mistyped value falls back to its default on its
    /// own. Never fails.
    static ServerConfiguration load(const UserDefaults& defaults);
    /// Writes every field; an absent or empty token removes its key.
    void save(UserDefaults& defaults) const;

    /// The JSON object with the field names as keys; an absent token is left out.
    nlohmann::json encode() const;
    /// Reads the JSON object: missing or null keys take their defaults, unknown keys are ignored.
    /// Throws RecordDecodingError for a value of the wrong JSON type.
    static ServerConfiguration decode(const nlohmann::json& object);

    friend bool operator==(const ServerConfiguration&, const ServerConfiguration&) = default;
};

} // namespace postlark

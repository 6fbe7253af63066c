// EmailAddress.hpp - one mailbox of an address header: display name and address.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace postlark {

/// A display name and an address as read from an address-list header. The name is decoded and
/// has its blanks collapsed (empty when there is none); the address is kept as written.
struct EmailAddress {
    std::string name;
    std::string address;

    friend bool operator==(const EmailAddress&, const EmailAddress&) = default;
};

/// JSON form: {"address": ..., "name": ...}. Decoding requires both keys as strings and throws
/// RecordDecodingError otherwise.
void to_json(nlohmann::json& json, const EmailAddress& address);
void from_json(const nlohmann::json& json, EmailAddress& address);

} // namespace postlark

template <> struct std::hash<postlark::EmailAddress> {
    std::size_t operator()(const postlark::EmailAddress& a) const noexcept {
        std::size_t h = std::hash<std::string>{}(a.name);
        return h ^ (std::hash<std::string>{}(a.address) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// UUID.hpp - 128-bit identifiers of messages and attachments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// A 128-bit UUID. Its text form is 36 characters, hyphenated, upper-case hexadecimal; parsing
/// accepts either case.
class UUID {
public:
    UUID() = default;
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    /// A fresh random (version 4) UUID from the system's secure random source; throws
    /// std::runtime_error when that source is unavailable.
    static UUID random();
    /// Parses the 36-character hyphenated form in either case; anything else gives nothing.
    static std::optional<UUID> parse(std::string_view text);

    /// The 36-character upper-case text.
    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace postlark

template <> struct std::hash<postlark::UUID> {
    std::size_t operator()(const postlark::UUID& id) const noexcept {
        std::size_t h = 0;
        for (auto b : id.bytes())
            h = h * 131 + b;
        return h;
    }
};

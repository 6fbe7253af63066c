// SecureRandom.hpp - bytes from the operating system's cryptographically secure random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace postlark {

/// The one source of secure random bytes (identifiers, API tokens): OpenSSL's generator, which
/// seeds itself from the operating system. Thread-safe.
struct SecureRandom {
    /// Fills `bytes`; throws std::runtime_error when the generator cannot be seeded, never handing
    /// out weaker bytes silently.
    static void fill(std::span<std::uint8_t> bytes);
};

} // namespace postlark

// SecureRandom.cpp - bytes from the operating system's cryptographically secure random source.
#include "platform/SecureRandom.hpp"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace postlark {

void SecureRandom::fill(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t count = std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max());
        if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
            throw std::runtime_error("secure random source unavailable");
        bytes = bytes.subspan(count);
    }
}

} // namespace postlark

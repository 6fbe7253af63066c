// ContentDigest.hpp - a fast 64-bit digest of bytes, to tell whether derived data still fits its source.
#pragma once

#include <cstdint>
#include <string_view>

namespace postlark {

/// The XXH64 hash (seed 0) of a byte string: several GB/s on one core, so a file can be fingerprinted
/// while it is read. Not a cryptographic digest: it tells content apart by chance only (one in 2^64),
/// which is what a cache check needs, never what a secret needs. Pure and thread-safe.
struct ContentDigest {
    static std::uint64_t of(std::string_view bytes);
};

} // namespace postlark

// ContentDigest.cpp - a fast 64-bit digest of bytes, to tell whether derived data still fits its source.
#include "store/ContentDigest.hpp"

#include <cstddef>
#include <cstring>

namespace postlark {

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ULL;

// bits must stay between 1 and 63, because a shift by 64 is undefined. Every call here passes a
// fixed count in that range.
constexpr std::uint64_t rotl(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// The algorithm reads little-endian words; the machines this runs on are little-endian.
std::uint64_t read64(const unsigned char* p) {
    // memcpy reads the bytes without any alignment demand, so p may point anywhere in the string.
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t read32(const unsigned char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Mixes one 8-byte word into a lane. Called with a zero accumulator, it scrambles a lone word
// before that word is folded into the hash.
constexpr std::uint64_t round(std::uint64_t accumulator, std::uint64_t input) {
    return rotl(accumulator + input * prime2, 31) * prime1;
}

constexpr std::uint64_t mergeRound(std::uint64_t accumulator, std::uint64_t value) {
    return (accumulator ^ round(0, value)) * prime1 + prime4;
}

} // namespace

std::uint64_t ContentDigest::of(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const unsigned char* const end = p + size;
    std::uint64_t hash;
    // Inputs of 32 bytes or more run four lanes over whole 32-byte stripes. A 40-byte input takes
    // one stripe and leaves 8 bytes for the tail.
    if (size >= 32) {
        std::uint64_t v1 = prime1 + prime2;
        std::uint64_t v2 = prime2;
        std::uint64_t v3 = 0;
        std::uint64_t v4 = 0 - prime1;
        // limit lies 32 bytes before end, so the loop stops once fewer than 32 bytes remain, with
        // p at the tail.
        const unsigned char* const limit = end - 32;
        do {
            v1 = round(v1, read64(p));
            v2 = round(v2, read64(p + 8));
            v3 = round(v3, read64(p + 16));
            v4 = round(v4, read64(p + 24));
            p += 32;
        } while (p <= limit);
        hash = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        hash = mergeRound(hash, v1);
        hash = mergeRound(hash, v2);
        hash = mergeRound(hash, v3);
        hash = mergeRound(hash, v4);
    } else {
        hash = prime5;
    }
    // The length enters the digest itself: a 13-byte input adds 13.
    hash += static_cast<std::uint64_t>(size);
    // The tail goes in shrinking steps. A 13-byte input takes one 8-byte step, one 4-byte step,
    // then one single byte.
    for (; p + 8 <= end; p += 8)
        hash = rotl(hash ^ round(0, read64(p)), 27) * prime1 + prime4;
    if (p + 4 <= end) {
        hash = rotl(hash ^ (static_cast<std::uint64_t>(read32(p)) * prime1), 23) * prime2 + prime3;
        p += 4;
    }
    for (; p < end; ++p)
        hash = rotl(hash ^ (*p * prime5), 11) * prime1;
    // Alternating shifts and multiplies mix the high bits into the low ones before the result is
    // returned.
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}

} // namespace postlark

// APIAccessPolicyLoopback.cpp - the loopback test on a host text and the API token generator.
#include "api/APIAccessPolicy.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace postlark {

namespace {

/// Length of the white-space character (tab or a Unicode space separator, not a line break) that
/// starts at `pos`, or 0.
std::size_t spaceAt(std::string_view s, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s[pos] == ' ' || s[pos] == '\t')
        return 1;
    if (pos + 1 < s.size() && byte(pos) == 0xC2 && byte(pos + 1) == 0xA0)
        return 2; // U+00A0
    if (pos + 2 < s.size()) {
        unsigned a = byte(pos), b = byte(pos + 1), c = byte(pos + 2);
        if (a == 0xE1 && b == 0x9A && c == 0x80)
            return 3; // U+1680
        if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xAF))
            return 3; // U+2000..U+200A, U+202F
        if (a == 0xE2 && b == 0x81 && c == 0x9F)
            return 3; // U+205F
        if (a == 0xE3 && b == 0x80 && c == 0x80)
            return 3; // U+3000
    }
    return 0;
}

std::size_t spaceEndingAt(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(s, end - len) == len)
            return len;
    return 0;
}

/// A dotted-quad IPv4 address whose first octet is 127.
bool isLoopbackIPv4(std::string_view host) {
    int octets = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (pos < host.size() && host[pos] >= '0' && host[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(host[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        if (octets == 0 && value != 127)
            return false;
        ++octets;
        if (pos == host.size())
            return octets == 4;
        if (host[pos] != '.' || octets == 4)
            return false;
        ++pos;
    }
}

} // namespace

bool APIAccessPolicy::isLoopbackHost(std::string_view host) {
    std::size_t begin = 0, end = host.size();
    while (begin < end) {
        auto len = spaceAt(host, begin);
        if (len == 0)
            break;
        begin += len;
    }
    while (end > begin) {
        auto len = spaceEndingAt(host.substr(0, end), end);
        if (len == 0)
            break;
        end -= len;
    }
    std::string text(host.substr(begin, end - begin));
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ']'))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == '[' || trimmed.back() == ']'))
        trimmed.remove_suffix(1);
    // Only numeric 127.x.y.z counts: a name such as "127.example" could point anywhere.
    return trimmed == "localhost" || trimmed == "::1" || isLoopbackIPv4(trimmed);
}

std::string generateAPIToken() {
    std::array<unsigned char, 24> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("secure random source unavailable");
    std::array<unsigned char, 33> encoded{};
    int length = EVP_EncodeBlock(encoded.data(), bytes.data(), static_cast<int>(bytes.size()));
    std::string token;
    for (int i = 0; i < length; ++i) {
        char c = static_cast<char>(encoded[static_cast<std::size_t>(i)]);
        if (c == '=')
            continue;
        token.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
    }
    return token;
}

} // namespace postlark

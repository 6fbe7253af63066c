// APIAccessPolicyLoopback.cpp - the loopback test on a host text and the API token generator.
#include "api/APIAccessPolicy.hpp"

#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace postlark {

namespace {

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
    // Blanks (space, tab, Unicode space separators) go; line breaks stay and make the host foreign.
    const std::string text = CaseFolding::asciiLowercased(UnicodeSets::trimmed(host, &UnicodeSets::isBlank));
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
    std::string token;
    for (char c : encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        if (c == '=')
            continue;
        token.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
    }
    return token;
}

} // namespace postlark

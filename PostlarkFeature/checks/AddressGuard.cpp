// AddressGuard.cpp - which link targets must never be fetched: by host text and by socket address.
#include "checks/AddressGuard.hpp"

#include "text/CaseFolding.hpp"

#include <netinet/in.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace postlark {

namespace {

/// The IPv4 networks that are never fetched, by the first two numbers of the address.
bool isBlockedIPv4(unsigned a, unsigned b) {
    return a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
           (a == 192 && b == 168);
}

/// An unsigned 8-bit decimal as the host text's integer parse reads it: an optional sign, then at
/// least one ASCII digit; so "+10" is 10 and "-0" is 0.
std::optional<unsigned> parseOctet(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

/// Four dotted numbers (empty pieces between dots are skipped), judged by the IPv4 table; nothing
/// when the text is not such a literal.
std::optional<bool> blockedAsIPv4(std::string_view host) {
    std::array<unsigned, 4> numbers{};
    std::size_t parsed = 0;
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string_view piece = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!piece.empty()) {
            ++pieces;
            if (auto number = parseOctet(piece)) {
                if (parsed < numbers.size())
                    numbers[parsed] = *number;
                ++parsed;
            }
        }
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parsed != 4 || pieces != 4)
        return std::nullopt;
    return isBlockedIPv4(numbers[0], numbers[1]);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isBlockedIPv6(const in6_addr& address) {
    const unsigned char* bytes = address.s6_addr;
    // :: is no destination on the wire, but a connection to it reaches this machine.
    if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address))
        return true;
    // IPv4-compatible addresses (::/96) carry an IPv4 address as mapped ones do; that Linux does
    // not route them today is no reason to let [::127.0.0.1] through.
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address))
        return isBlockedIPv4(bytes[12], bytes[13]);
    bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
    bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return uniqueLocal || linkLocal;
}

} // namespace

bool isBlockedHost(std::string_view host) {
    const std::string lowered = CaseFolding::lowercased(host);
    std::string_view h = lowered;
    while (!h.empty() && (h.front() == '[' || h.front() == ']'))
        h.remove_prefix(1);
    while (!h.empty() && (h.back() == '[' || h.back() == ']'))
        h.remove_suffix(1);

    if (h == "localhost" || endsWith(h, ".localhost"))
        return true;
    for (std::string_view suffix :
         {".test", ".local", ".localdomain", ".invalid", ".example", ".home", ".lan", ".internal"})
        if (endsWith(h, suffix))
            return true;
    if (h == "example.com" || h == "example.net" || h == "example.org")
        return true;
    if (auto blocked = blockedAsIPv4(h))
        return *blocked;
    if (h.find(':') == std::string_view::npos)
        return false;
    if (h == "::1")
        return true;
    for (std::string_view prefix : {"fc", "fd", "fe8", "fe9", "fea", "feb"})
        if (h.starts_with(prefix))
            return true;
    return false;
}

bool isBlockedAddress(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, &address, sizeof ipv4);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&ipv4.sin_addr.s_addr);
        return isBlockedIPv4(bytes[0], bytes[1]);
    }
    if (address.sa_family == AF_INET6) {
        sockaddr_in6 ipv6{};
        std::memcpy(&ipv6, &address, sizeof ipv6);
        return isBlockedIPv6(ipv6.sin6_addr);
    }
    return true;
}

} // namespace postlark

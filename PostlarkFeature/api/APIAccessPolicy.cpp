// APIAccessPolicy.cpp - the Origin, Host and token rules of the HTTP API.
#include "api/APIAccessPolicy.hpp"

#include "api/URIReference.hpp"
#include "platform/SecureRandom.hpp"
#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <array>
#include <cstdint>

namespace postlark {

namespace {

// The 401 body names both credential forms that presentedToken accepts, so a client can find out
// how to send the token.
constexpr std::string_view unauthorizedText =
    "Unauthorized. This Postlark API requires a token. Send it as \"Authorization: Bearer <token>\", "
    "or as the password in HTTP Basic auth. The token is in Postlark Settings under HTTP API.";

// Offers both schemes in one WWW-Authenticate value, matching the two forms presentedToken reads.
constexpr std::string_view authenticateChallenge = "Bearer realm=\"Postlark\", Basic realm=\"Postlark\"";

// Used only to echo a header into a refusal text; an absent name gives the empty string rather
// than a lookup failure.
std::string headerValue(const APIAccessPolicy::Headers& headers, const std::string& name) {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

/// The host of a Host header value: the bracketed IPv6 literal, or the text before a single ":".
std::string_view hostWithoutPort(std::string_view value) {
    // "[::1]:8080" gives "[::1]"; "[::1" without a closing bracket is returned whole. The brackets
    // stay for isLoopbackHost to strip.
    if (!value.empty() && value.front() == '[') {
        auto close = value.find(']');
        return close == std::string_view::npos ? value : value.substr(0, close + 1);
    }
    // "localhost:8080" gives "localhost"; a bare "::1" holds two colons and stays whole, since
    // cutting at its first colon would leave nothing.
    auto colon = value.find(':');
    if (colon != std::string_view::npos && value.find(':', colon + 1) == std::string_view::npos)
        return value.substr(0, colon);
    return value;
}

/// A dotted-quad IPv4 address whose first octet is 127.
bool isLoopbackIPv4(std::string_view host) {
    int octets = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        // The digits < 4 cap stops the read at a fourth digit, which the next test rejects, so
        // value never exceeds 9999 and "1270.0.0.1" fails.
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
        // Exactly four octets are required: "127.1" ends after two and fails, and "127.0.0.1."
        // fails at the fifth dot because octets is already 4.
        if (pos == host.size())
            return octets == 4;
        if (host[pos] != '.' || octets == 4)
            return false;
        ++pos;
    }
}

} // namespace

// Origin is tested even when a token is set, so a page from another site gets 403 before any
// credential it carries is looked at; the Host test runs only when there is no token.
std::optional<APIResponse> APIAccessPolicy::check(const Headers& headers) const {
    // An absent or empty Origin passes this step; only a present, non-loopback one is refused.
    if (auto origin = headers.find("origin");
        origin != headers.end() && !origin->second.empty() && !isAllowedOrigin(origin->second))
        return originRefusal(headers);
    if (!token) {
        if (auto host = headers.find("host");
            host != headers.end() && !host->second.empty() && !isAllowedHost(host->second))
            return hostRefusal(headers);
        return std::nullopt;
    }
    // Any missing, malformed or unequal credential ends in the same 401.
    if (auto presented = presentedToken(headers); presented && constantTimeEquals(*presented, *token))
        return std::nullopt;
    return tokenRefusal();
}

// "null" in any letter case is refused before parsing, as it carries no host to test.
bool APIAccessPolicy::isAllowedOrigin(std::string_view origin) {
    if (CaseFolding::equalIgnoringASCIICase(origin, "null"))
        return false;
    auto url = URIReference::parse(origin);
    if (!url || !url->host)
        return false;
    return isLoopbackHost(*url->host);
}

bool APIAccessPolicy::isAllowedHost(std::string_view host) {
    return isLoopbackHost(hostWithoutPort(host));
}

// "Bearer abc" gives "abc"; Basic with the Base64 of "user:secret" gives "secret". Other schemes
// give nothing.
std::optional<std::string> APIAccessPolicy::presentedToken(const Headers& headers) {
    auto found = headers.find("authorization");
    if (found == headers.end())
        return std::nullopt;
    std::string_view value = found->second;

    // At most two pieces: the scheme, then everything after the blank that ends it.
    auto schemeStart = value.find_first_not_of(' ');
    if (schemeStart == std::string_view::npos)
        return std::nullopt;
    auto schemeEnd = value.find(' ', schemeStart);
    // "Bearer" and "Bearer " both fail here: there must be a blank after the scheme and at least
    // one character after that blank.
    if (schemeEnd == std::string_view::npos || schemeEnd + 1 == value.size())
        return std::nullopt;
    std::string_view scheme = value.substr(schemeStart, schemeEnd - schemeStart);
    // Surrounding blanks go, so "Bearer   abc  " gives "abc".
    std::string_view credentials = UnicodeSets::trimmed(value.substr(schemeEnd + 1), UnicodeSets::isBlank);

    if (CaseFolding::equalIgnoringASCIICase(scheme, "bearer")) {
        if (credentials.empty())
            return std::nullopt;
        return std::string(credentials);
    }
    if (CaseFolding::equalIgnoringASCIICase(scheme, "basic")) {
        // A Base64 decoding failure or decoded bytes that are not valid UTF-8 give nothing.
        auto decoded = decodeBase64(credentials, Base64Skip::nothing);
        if (!decoded || !UTF8::isValid(*decoded))
            return std::nullopt;
        // The user name is ignored and the split is at the first colon, so "u:a:b" yields "a:b";
        // an empty password yields nothing.
        auto colon = decoded->find(':');
        if (colon == std::string::npos || colon + 1 == decoded->size())
            return std::nullopt;
        return decoded->substr(colon + 1);
    }
    return std::nullopt;
}

// The shorter string is padded with zero bytes up to the longer length, and a length mismatch
// marks a difference up front, so "ab" and "ab\0" still differ. Two empty strings are equal.
bool APIAccessPolicy::constantTimeEquals(std::string_view a, std::string_view b) {
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    if (n == 0)
        return true;
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        difference |= x ^ y;
    }
    return difference == 0;
}

// The Origin value is copied verbatim into the plain-text body.
APIResponse APIAccessPolicy::originRefusal(const Headers& headers) {
    std::string text = "Refused: Origin \"";
    text += headerValue(headers, "origin");
    text += "\" is not local. Postlark only accepts requests from loopback origins, which is what keeps a "
            "page on "
            "another site from reading your captured mail.";
    return APIResponse::text(text, 403);
}

APIResponse APIAccessPolicy::hostRefusal(const Headers& headers) {
    std::string text = "Refused: Host \"";
    text += headerValue(headers, "host");
    text += "\" is not local. Postlark only answers requests addressed to this computer while no API token "
            "is set, "
            "which is what keeps a web page that rebinds its domain to 127.0.0.1 from reading your captured "
            "mail.";
    return APIResponse::text(text, 403);
}

APIResponse APIAccessPolicy::tokenRefusal() {
    // Status 401 plus the challenge header that lists both accepted schemes.
    auto response = APIResponse::text(unauthorizedText, 401);
    response.headers.emplace("WWW-Authenticate", std::string(authenticateChallenge));
    return response;
}

bool APIAccessPolicy::isLoopbackHost(std::string_view host) {
    // Blanks (space, tab, Unicode space separators) go; line breaks stay and make the host foreign.
    const std::string text = CaseFolding::asciiLowercased(UnicodeSets::trimmed(host, &UnicodeSets::isBlank));
    std::string_view trimmed = text;
    // Every leading and trailing bracket is removed, so "[::1]" and "[[::1]]" both become "::1".
    while (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ']'))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == '[' || trimmed.back() == ']'))
        trimmed.remove_suffix(1);
    // Only numeric 127.x.y.z counts: a name such as "127.example" could point anywhere.
    return trimmed == "localhost" || trimmed == "::1" || isLoopbackIPv4(trimmed);
}

// The 24 bytes give 32 Base64 characters with no padding, because 24 is divisible by 3, so the "="
// skip never fires at this length. "+" and "/" become "-" and "_".
std::string generateAPIToken() {
    std::array<std::uint8_t, 24> bytes{};
    SecureRandom::fill(bytes);
    std::string token;
    for (char c : encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        if (c == '=')
            continue;
        token.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
    }
    return token;
}

// After this call, requiresTokenFor is false: a loopback bind needs no token, and any other bind
// keeps its non-empty token or receives a fresh 32-character one.
ServerConfiguration APIAccessPolicy::ensuringToken(const ServerConfiguration& configuration) {
    if (isLoopbackHost(configuration.apiBindAddress))
        return configuration;
    // A token of spaces counts as present: the test is on the untrimmed text.
    if (configuration.apiToken && !configuration.apiToken->empty())
        return configuration;
    ServerConfiguration copy = configuration;
    copy.apiToken = generateAPIToken();
    return copy;
}

// Uses the same presence test as ensuringToken, so an empty token counts as none here too.
bool APIAccessPolicy::requiresTokenFor(const ServerConfiguration& configuration) {
    const bool hasToken = configuration.apiToken && !configuration.apiToken->empty();
    return !hasToken && !isLoopbackHost(configuration.apiBindAddress);
}

} // namespace postlark

// APIAccessPolicy.hpp - who may use the HTTP API: the Origin rule, the Host rule, the token rule.
#pragma once

#include "api/APIResponse.hpp"
#include "model/ServerConfiguration.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// The access rule every HTTP API request passes before any route sees it. The HTTP API listener
/// builds one value per start from the configured token (an empty token counts as none); all
/// members are pure and safe to call from any thread.
///
/// Rules, in order: a non-empty Origin whose host is not loopback gets 403; without a token, a
/// non-empty Host that does not name this computer gets 403 (a page that rebinds its domain to
/// 127.0.0.1 still sends its own name as Host); with a token, a request that does not present it as
/// a Bearer credential or as the Basic password gets 401.
struct APIAccessPolicy {
    using Headers = std::map<std::string, std::string>;

    /// The token the API demands; absent means that no token rule applies.
    std::optional<std::string> token;

    /// A refusal response, or nothing when the request may pass. `headers` has lower-cased names.
    std::optional<APIResponse> check(const Headers& headers) const;

    /// Whether an Origin value names a loopback host. "null", values that do not parse as a URL and
    /// URLs without a host are refused; the host is the part after any userinfo.
    static bool isAllowedOrigin(std::string_view origin);
    /// Whether a Host header value, its port stripped, names this computer.
    static bool isAllowedHost(std::string_view host);
    /// The credential presented as "Bearer <token>" or as the password of "Basic <base64>".
    static std::optional<std::string> presentedToken(const Headers& headers);
    /// Compares the UTF-8 bytes of both strings in time that depends only on the longer length.
    static bool constantTimeEquals(std::string_view a, std::string_view b);
    /// The 403 answer for a foreign Origin.
    static APIResponse originRefusal(const Headers& headers);
    /// The 403 answer for a Host that is not this computer.
    static APIResponse hostRefusal(const Headers& headers);
    /// The 401 answer, with its WWW-Authenticate header.
    static APIResponse tokenRefusal();

    /// Whether `host` names only this computer: "localhost", "::1" (bracketed or not) or a numeric
    /// IPv4 address in 127.0.0.0/8, after trimming white space and ignoring case.
    static bool isLoopbackHost(std::string_view host);

    /// A copy of `configuration` that carries a token whenever the API binds to something other
    /// than loopback. An existing token is never replaced, and a loopback binding is left as it is.
    static ServerConfiguration ensuringToken(const ServerConfiguration& configuration);
    /// Whether the API may not start with `configuration`: a non-loopback bind without a token.
    static bool requiresTokenFor(const ServerConfiguration& configuration);
};

/// A fresh random token: 24 bytes from the secure random source as 32 URL-safe Base64 characters.
std::string generateAPIToken();

} // namespace postlark

// SettingsDraft.hpp - the rules the settings window applies to its draft listener configuration.
#pragma once

#include "model/ServerConfiguration.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Pure functions of a draft `ServerConfiguration`: what a commit refuses, how port texts read, and
/// the URLs and the registration command shown for connecting a coding agent.
///
/// The agent values name only a host that is an IP literal or a host name: anything else (a blank
/// inside, "@", "/", a zone id) would make the URL point somewhere else and carry the token there,
/// so such a host gives no values at all. The command quotes every word for a POSIX shell (and
/// zsh), so it can be pasted as it is.
///
/// Threading: any thread; stateless. Errors: none thrown; absent results say "not available".
struct SettingsDraft {
    /// Why a commit refuses the draft, in the order the checks run: a port outside 1-65535, a blank
    /// API bind address, an API bind address that is neither an IP address nor a host name.
    enum class Refusal { port, apiPort, apiBindAddress, apiBindAddressForm };

    /// `text` without spaces and tabs at either end (line breaks stay).
    static std::string_view trimmedBlanks(std::string_view text);
    /// A port text of the settings fields: 1 to 65535 in ASCII digits, nothing else.
    static std::optional<std::int64_t> parsePort(std::string_view text);
    static bool isValidPort(std::int64_t port) { return port >= 1 && port <= 65535; }
    /// The first check the draft fails, or nothing when it may be applied. The API bind address
    /// follows the agent values' host rule (`isHostLiteralOrName`), blanks around it aside: a text
    /// such as "a b" or "x@evil.example" can be neither bound nor written into a URL.
    static std::optional<Refusal> refusal(const ServerConfiguration& draft);
    /// Whether the API bind address passes the commit's checks (neither blank nor malformed).
    static bool acceptsAPIBindAddress(std::string_view text);
    /// The API bind address as the listener resolves it: trimmed of blanks, and an IPv6 literal
    /// without its brackets.
    static std::string listenerAddress(std::string_view text);

    /// The host written into the agent URLs: the unspecified or empty address becomes 127.0.0.1,
    /// IPv6 literals are bracketed, IPv4 literals and host names stay as typed (trimmed); nothing
    /// for any other text.
    static std::optional<std::string> agentHost(const ServerConfiguration& draft);
    /// "http://" host ":" port, without a path or trailing slash.
    static std::optional<std::string> agentBaseURL(const ServerConfiguration& draft);
    /// The command that registers the MCP endpoint with the agent, carrying the token as an
    /// Authorization header when the draft holds a non-empty one.
    static std::optional<std::string> agentCommand(const ServerConfiguration& draft);

    /// `word` as one shell word: bare when it holds only [A-Za-z0-9._:/,-], else single-quoted.
    static std::string shellWord(std::string_view word);
    /// Whether `host` is an IPv4 literal, an IPv6 literal (optionally in one pair of brackets) or
    /// an RFC 1123 host name.
    static bool isHostLiteralOrName(std::string_view host);
};

} // namespace postlark

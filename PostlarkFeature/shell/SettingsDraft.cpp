// SettingsDraft.cpp - the rules the settings window applies to its draft listener configuration.
#include "shell/SettingsDraft.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace postlark {

namespace {

// Plain ASCII ranges, so the result never depends on the locale.
bool isASCIIAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// inet_pton returns 1 only for text it parsed for `family`. The 16-byte buffer holds an IPv6
// address, and an IPv4 address fits in it too.
bool parses(int family, std::string_view text) {
    // inet_pton wants a terminated string; an embedded NUL must not cut the text short.
    if (text.find('\0') != std::string_view::npos)
        return false;
    const std::string copy(text);
    std::array<unsigned char, 16> address{};
    return ::inet_pton(family, copy.c_str(), address.data()) == 1;
}

/// The text inside one pair of brackets, or the text itself when it has none.
std::string_view unbracketed(std::string_view text) {
    // "[::1]" gives "::1", "[]" gives "", and "[::1" stays unchanged.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return text.substr(1, text.size() - 2);
    return text;
}

// Splits on '.' and checks each label: 1 to 63 letters, digits or hyphens, not starting or ending
// with a hyphen, within 253 characters in all. Looping while labelStart <= size also checks the
// label after the last dot. So "a." yields an empty final label and is refused, while "a.b" ends
// with labelStart 4 past size 3.
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t labelStart = 0;
    while (labelStart <= host.size()) {
        std::size_t labelEnd = host.find('.', labelStart);
        if (labelEnd == std::string_view::npos)
            labelEnd = host.size();
        const std::string_view label = host.substr(labelStart, labelEnd - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return isASCIIAlphanumeric(c) || c == '-'; }))
            return false;
        labelStart = labelEnd + 1;
    }
    return true;
}

// Characters shellWord leaves unquoted; none of them has a special meaning to a POSIX shell.
bool isBareShellCharacter(char c) {
    return isASCIIAlphanumeric(c) || c == '.' || c == '_' || c == ':' || c == '/' || c == ',' || c == '-';
}

/// Every character of a generated token: the URL-safe Base64 alphabet, which no shell expands
/// inside double quotes.
bool isURLSafeBase64(std::string_view text) {
    // Empty text is refused, so only a token with at least one character can use the double-quoted
    // form.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isASCIIAlphanumeric(c) || c == '-' || c == '_';
    });
}

} // namespace

// Only spaces and tabs are removed, and a text of blanks alone gives an empty view. For example, "
// x\t" gives "x".
std::string_view SettingsDraft::trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The 5-character cap refuses long texts before the value is built. Leading zeros are allowed, so
// "00080" gives 80. A sign is refused, and "65536" fails isValidPort.
std::optional<std::int64_t> SettingsDraft::parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (!isValidPort(value))
        return std::nullopt;
    return value;
}

// Checks run in the order of Refusal. A draft with port 0 and a blank API address is refused for
// port alone.
std::optional<SettingsDraft::Refusal> SettingsDraft::refusal(const ServerConfiguration& draft) {
    if (!isValidPort(draft.port))
        return Refusal::port;
    if (!isValidPort(draft.apiPort))
        return Refusal::apiPort;
    // The address is checked after trimming, so " localhost " passes here while the draft keeps
    // its blanks. listenerAddress does the same trimming when binding.
    const std::string_view apiBindAddress = trimmedBlanks(draft.apiBindAddress);
    if (apiBindAddress.empty())
        return Refusal::apiBindAddress;
    if (!isHostLiteralOrName(apiBindAddress))
        return Refusal::apiBindAddressForm;
    return std::nullopt;
}

bool SettingsDraft::acceptsAPIBindAddress(std::string_view text) {
    const std::string_view trimmed = trimmedBlanks(text);
    return !trimmed.empty() && isHostLiteralOrName(trimmed);
}

std::string SettingsDraft::listenerAddress(std::string_view text) {
    const std::string_view trimmed = trimmedBlanks(text);
    // Brackets are dropped only when what they enclose is an IPv6 literal. "[::1]" gives "::1",
    // but "[host]" stays "[host]".
    if (const std::string_view inner = unbracketed(trimmed); inner != trimmed && parses(AF_INET6, inner))
        return std::string(inner);
    return std::string(trimmed);
}

bool SettingsDraft::isHostLiteralOrName(std::string_view host) {
    // IPv4 is tried on the text as typed, IPv6 with or without one pair of brackets, and only then
    // the host-name rule.
    return parses(AF_INET, host) || parses(AF_INET6, unbracketed(host)) || isHostName(host);
}

std::optional<std::string> SettingsDraft::agentHost(const ServerConfiguration& draft) {
    const std::string_view host = trimmedBlanks(draft.apiBindAddress);
    // A blank field or an any-address bind turns into loopback, which the agent can connect to.
    // Unlike refusal, a blank address still gives a host here.
    if (host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]")
        return std::string("127.0.0.1");
    if (parses(AF_INET, host))
        return std::string(host);
    // "::1" and "[::1]" both give "[::1]", since a URL needs the brackets to separate the address
    // from the port.
    if (const std::string_view inner = unbracketed(host); parses(AF_INET6, inner))
        return std::string("[").append(inner).append("]");
    if (isHostName(host))
        return std::string(host);
    return std::nullopt;
}

std::optional<std::string> SettingsDraft::agentBaseURL(const ServerConfiguration& draft) {
    auto host = agentHost(draft);
    if (!host)
        return std::nullopt;
    return "http://" + *host + ":" + std::to_string(draft.apiPort);
}

std::optional<std::string> SettingsDraft::agentCommand(const ServerConfiguration& draft) {
    auto baseURL = agentBaseURL(draft);
    if (!baseURL)
        return std::nullopt;
    std::string command = "claude mcp add --transport http postlark " + shellWord(*baseURL + "/mcp");
    // An absent or empty token adds no header, leaving a command without authorization.
    if (draft.apiToken && !draft.apiToken->empty()) {
        const std::string header = "Authorization: Bearer " + *draft.apiToken;
        command += " --header ";
        // The header contains a space, so it must be quoted. A URL-safe Base64 token has none of
        // the characters that double quotes still expand, so double quotes suffice; any other
        // token is single-quoted through shellWord.
        command += isURLSafeBase64(*draft.apiToken) ? "\"" + header + "\"" : shellWord(header);
    }
    return command;
}

// A quote cannot be escaped inside single quotes, so each ' becomes '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'. An empty word becomes '', so it still counts as
// one argument.
std::string SettingsDraft::shellWord(std::string_view word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), isBareShellCharacter))
        return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace postlark

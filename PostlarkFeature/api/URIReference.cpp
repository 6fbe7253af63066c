// URIReference.cpp - a strict RFC 3986 URI-reference scanner for request targets and Origin values.
#include "api/URIReference.hpp"

#include "text/Base64.hpp"

namespace postlark {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

/// Whether every character of `text` is in the set (`extra` lists the allowed gen-delims) or part of
/// a well-formed percent escape.
bool isValidComponent(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two hex digits must follow. "%41" passes, while "%4" at the end fails because i + 2
            // reaches the size.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        // `extra` adds the gen-delims that the component allows, such as ":@/" for a path.
        if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

// An empty port passes, and the digits are not checked against any numeric range.
bool isValidPort(std::string_view port) {
    for (char c : port)
        if (!isDigit(c))
            return false;
    return true;
}

bool isValidIPLiteral(std::string_view inner) {
    if (inner.empty())
        return false;
    if (inner.front() == 'v' ||
        inner.front() == 'V') // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        return inner.size() > 3 && isValidComponent(inner.substr(1), ":");
    bool sawColon = false;
    for (char c : inner) {
        if (c == ':')
            sawColon = true;
        else if (!isHex(c) && c != '.')
            return false;
    }
    return sawColon;
}

/// The length of a scheme followed by ":" at the start of `text`, or 0.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

} // namespace

std::optional<URIReference> URIReference::parse(std::string_view text) {
    URIReference ref;
    std::string_view rest = text;

    if (auto length = schemeLength(rest); length > 0) {
        ref.scheme = rest.substr(0, length);
        rest.remove_prefix(length + 1);
    }

    // The fragment is split off first because it may itself hold '?'. Example: "/p?q#f?g" gives
    // fragment "f?g" and query "q".
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        ref.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        if (!isValidComponent(*ref.fragment, ":@/?"))
            return std::nullopt;
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        ref.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        if (!isValidComponent(*ref.query, ":@/?"))
            return std::nullopt;
    }

    // Query and fragment are already gone, so the authority runs to the next '/' or to the end.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        // The userinfo cannot hold "@", so the host is whatever follows the only "@".
        if (auto at = authority.find('@'); at != std::string_view::npos) {
            ref.userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            if (!isValidComponent(*ref.userinfo, ":"))
                return std::nullopt;
        }
        std::string_view host = authority;
        // A bracketed literal keeps its brackets in `host`. Anything after ']' must be ':' and a
        // port.
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos || !isValidIPLiteral(authority.substr(1, close - 1)))
                return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return std::nullopt;
                ref.port = after.substr(1);
            }
        } else {
            // The first colon splits off the port. Example: "a:b:c" gives port "b:c", which then
            // fails the digit check.
            if (auto colon = authority.find(':'); colon != std::string_view::npos) {
                host = authority.substr(0, colon);
                ref.port = authority.substr(colon + 1);
            }
            if (!isValidComponent(host, ""))
                return std::nullopt;
        }
        if (ref.port && !isValidPort(*ref.port))
            return std::nullopt;
        ref.host = host;
    } else if (!ref.scheme) {
        // A relative path's first segment cannot hold ":" (it would read as a scheme).
        auto firstSegment = rest.substr(0, rest.find('/'));
        // Example: "1a:b" is no scheme because a scheme must start with a letter, and the colon in
        // its first segment rejects it.
        if (firstSegment.find(':') != std::string_view::npos)
            return std::nullopt;
    }

    if (!isValidComponent(rest, ":@/"))
        return std::nullopt;
    // Every component is a view into `text`, so the caller must keep `text` alive while using the
    // result.
    ref.path = rest;
    return ref;
}

} // namespace postlark

// AddressGuard.hpp - which link targets must never be fetched: by host text and by socket address.
#pragma once

#include <sys/socket.h>

#include <string_view>

namespace postlark {

/// Whether a link's host names loopback, a private or reserved network or a reserved name, judged
/// from the text alone (nothing is resolved). IPv4 literals count only as four dotted decimal
/// numbers; IPv6 literals only as the text "::1" or by their usual unique-local and link-local
/// prefixes. Pure and thread-safe; never fails.
bool isBlockedHost(std::string_view host);

/// Whether a socket address the link checker is about to connect to lies in loopback, a private or
/// reserved network: the same IPv4 ranges as `isBlockedHost`, those ranges inside ::ffff:0:0/96,
/// ::1, ::, fc00::/7 and fe80::/10. An address of any other family is blocked. `address` must be
/// the start of a complete sockaddr_in or sockaddr_in6 as its family says. Pure and thread-safe.
bool isBlockedAddress(const sockaddr& address);

} // namespace postlark
